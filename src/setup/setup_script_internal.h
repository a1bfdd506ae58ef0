// What the script reader and the script checks share: the name of the script's
// main section and the form in which a problem names its place.
#pragma once
#include <string>
#include <string_view>

inline constexpr char kGeneralSection[] = "General";

// "[section] key", or "[section]" without a key.
std::string ScriptWhere(std::string_view section, std::string_view key);
