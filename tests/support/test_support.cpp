/*
 * Implements the shared test helpers. TempDir claims a randomly named folder under the system temp
 * path and deletes it recursively on destruction. SetDeathTestFolder and EnterDeathTestFolder hand
 * a folder from parent to child through one environment variable. StderrErrorDisplay records every
 * box in its vectors and echoes it to standard error. BmpFile assembles a whole 24-bit bitmap in
 * memory.
 */
#include "test_support.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vela::test {

// Makes up to 100 tries. create_directory returns false when the name already exists, so a
// collision just draws another name; the constructor throws after 100 misses.
TempDir::TempDir() {
    namespace fs = std::filesystem;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path candidate = fs::temp_directory_path() / ("vela-test-" + std::to_string(random() % 1000000000ULL));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// Errors go into ec, so the destructor never throws, and a folder that cannot be removed stays.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void SetDeathTestFolder(const std::filesystem::path& folder) {
    // In the child the variable already names the parent's folder.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return;
#ifdef _WIN32
    _putenv_s("VELA_DEATH_TEST_FOLDER", folder.string().c_str());
#else
    setenv("VELA_DEATH_TEST_FOLDER", folder.string().c_str(), 1);
#endif
}

// When the variable is unset, this does nothing, so the parent stays where it is.
void EnterDeathTestFolder() {
    if (const char* folder = std::getenv("VELA_DEATH_TEST_FOLDER"))
        std::filesystem::current_path(folder);
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty vector: the unopened stream makes both iterators equal at
    // once.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFileBytes(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A stream that failed to open is also in the fail state, so a missing folder throws here too.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Only a CR directly before LF is dropped: "a\r\nb\r" becomes "a\nb\r".
std::string NormalizeLineEnds(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

RunTimeErrorDisplay::Answer StderrErrorDisplay::ShowBox(const char* caption, const char* text, unsigned style) {
    captions.push_back(caption);
    texts.push_back(text);
    styles.push_back(style);
    std::fprintf(stderr, "[box %#x] %s\n%s\n", style, caption, text);
    std::fflush(stderr);
    // Only Yes/No boxes return the configured answer; every other style returns Ok.
    return style == kStyleYesNo ? answer_ : Ok;
}

std::string BmpFile(int width, int height, uint32_t seed) {
    // Each row is padded to a multiple of 4 bytes: width 40 gives 120 bytes, width 5 gives 15
    // rounded up to 16.
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = row * static_cast<uint32_t>(height);
    std::string bmp;
    auto put16 = [&](uint32_t v) { bmp += static_cast<char>(v & 0xFF); bmp += static_cast<char>(v >> 8 & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    bmp += "BM";
    put32(54 + pixels);  // file size
    put32(0);
    put32(54);           // where the pixels start
    put32(40);           // information header
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    put16(1);            // planes
    put16(24);           // bits per pixel
    // These are the remaining six header fields, all zero except the second, the image size.
    for (int i = 0; i < 6; i++)
        put32(i == 1 ? pixels : 0);
    uint32_t state = seed;
    // The padding bytes are filled too. Bits 16 to 21 of the state keep every byte between 0 and
    // 63.
    for (uint32_t i = 0; i < pixels; i++) {
        state = state * 1103515245u + 12345u;
        bmp += static_cast<char>((state >> 16) & 0x3F);  // dim colours with some repetition
    }
    return bmp;
}

}  // namespace vela::test
