#include "platform/win32/wide_text.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace wide_text {

namespace {

unsigned textCodePage = CP_ACP;

}  // namespace

void SetCodePage(unsigned codePage) {
    textCodePage = codePage;
}

unsigned CodePage() {
    return textCodePage;
}

Wide::Wide(std::string_view text) {
    const int bytes = static_cast<int>(text.size());
    int units = 0;
    ok_ = text.size() < 0x7FFFFFFF;
    if (ok_ && bytes > 0) {
        units = MultiByteToWideChar(textCodePage, MB_ERR_INVALID_CHARS, text.data(), bytes, nullptr, 0);
        if (units <= 0) {
            ok_ = false;
            units = MultiByteToWideChar(textCodePage, 0, text.data(), bytes, nullptr, 0);
        }
    }
    if (units < 0)
        units = 0;
    text_ = new (std::nothrow) wchar_t[static_cast<size_t>(units) + 1];
    if (text_ == nullptr) {
        ok_ = false;
        return;
    }
    if (units > 0)
        MultiByteToWideChar(textCodePage, 0, text.data(), bytes, text_, units);
    text_[units] = L'\0';
    size_ = static_cast<size_t>(units);
}

Wide Wide::Room(size_t units) {
    Wide room;
    room.text_ = new (std::nothrow) wchar_t[units + 1]();
    room.ok_ = room.text_ != nullptr;
    room.size_ = room.ok_ ? units : 0;
    return room;
}

Wide::~Wide() {
    delete[] text_;
}

void Wide::Prepend(const wchar_t* prefix, size_t count) {
    wchar_t* joined = new (std::nothrow) wchar_t[count + size_ + 1];
    if (joined == nullptr) {
        ok_ = false;
        return;
    }
    std::memcpy(joined, prefix, count * sizeof(wchar_t));
    std::memcpy(joined + count, c_str(), (size_ + 1) * sizeof(wchar_t));
    delete[] text_;
    text_ = joined;
    size_ += count;
}

WidePath::WidePath(std::string_view path) : Wide(path) {
    if (size_ < MAX_PATH || text_ == nullptr)
        return;
    // Windows does not tidy a path of the \\?\ form: only backslashes separate.
    for (size_t i = 0; i < size_; i++)
        if (text_[i] == L'/')
            text_[i] = L'\\';
    const bool driveAbsolute = size_ >= 3 && text_[1] == L':' && text_[2] == L'\\' &&
                               ((text_[0] >= L'A' && text_[0] <= L'Z') || (text_[0] >= L'a' && text_[0] <= L'z'));
    const bool unc = text_[0] == L'\\' && text_[1] == L'\\' && text_[2] != L'?' && text_[2] != L'.';
    if (driveAbsolute)
        Prepend(L"\\\\?\\", 4);
    else if (unc) {
        // \\server\share\... becomes \\?\UNC\server\share\...: the text's own
        // first backslash stands in for the one after "UNC".
        text_[0] = L'C';
        Prepend(L"\\\\?\\UN", 6);
    }
}

bool Narrow(const wchar_t* text, int length, std::string& out) {
    if (length == 0 || (length < 0 && text[0] == L'\0')) {
        out.clear();
        return true;
    }
    // UTF-8 holds every character (a lone surrogate, which is none, becomes
    // U+FFFD); an ANSI code page is asked to say when it had to put a default
    // character or a look-alike in place of one.
    const bool utf8 = textCodePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    int bytes = WideCharToMultiByte(textCodePage, flags, text, length, nullptr, 0, nullptr, usedDefaultOut);
    if (bytes <= 0 || usedDefault)
        return false;
    std::string converted(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(textCodePage, flags, text, length, converted.data(), bytes, nullptr, usedDefaultOut);
    if (length < 0)
        converted.pop_back();  // the NUL the count included
    out = std::move(converted);
    return true;
}

}  // namespace wide_text
