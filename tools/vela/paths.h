// Paths: from the UTF-8 text of the command line, and the vela program's own.
#pragma once
#include <filesystem>
#include <string>

namespace vela {

// A path from UTF-8 text (wide on Windows, so any character survives).
inline std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Where the vela program itself is (for the installer stub beside it).
std::string OwnProgramPath();

}  // namespace vela
