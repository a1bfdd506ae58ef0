// The edge between Vela's texts and Windows. Inside the installer and the
// uninstaller a text is bytes in one code page: the one the package records
// (UTF-8, or an ANSI code page), else the machine's ANSI code page, as every
// package built before the record was made for. Windows takes and gives UTF-16;
// every call that passes a text converts it here, once, from that code page and
// back, so that a name means the same on every Windows whatever its own code page.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace wide_text {

// The code page of the program's texts from now on; 0 is the machine's ANSI
// code page (the start).
void SetCodePage(unsigned codePage);
unsigned CodePage();

// A text converted to UTF-16, NUL-terminated. Bytes that are no character of
// the code page (a stray byte in UTF-8) make it !Ok(), and then it holds what
// Windows' own conversion made of them, which no file or key must be given.
class Wide {
public:
    explicit Wide(std::string_view text);
    // Room for units units and the terminator, all zero; Resize marks how many
    // a call filled in.
    static Wide Room(size_t units);
    Wide(Wide&& other) noexcept : text_(other.text_), size_(other.size_), ok_(other.ok_) { other.text_ = nullptr; }
    Wide(const Wide&) = delete;
    Wide& operator=(const Wide&) = delete;
    ~Wide();
    void Resize(size_t units) {
        if (text_ != nullptr && units <= size_) {
            size_ = units;
            text_[units] = L'\0';
        }
    }
    const wchar_t* c_str() const { return text_ != nullptr ? text_ : L""; }
    wchar_t* data() { return text_; }
    size_t size() const { return size_; }
    bool Ok() const { return ok_; }

protected:
    Wide() = default;
    // Puts prefix (count units) in front of the text, which becomes the new text.
    void Prepend(const wchar_t* prefix, size_t count);

    wchar_t* text_ = nullptr;
    size_t size_ = 0;
    bool ok_ = false;
};

// A path for the file calls: a path of MAX_PATH units or more, drive-absolute
// or UNC, gets the \\?\ form (with backslashes only), which lifts the limit of
// 260; a shorter one stays as it is, so that it means what it always meant.
class WidePath : public Wide {
public:
    explicit WidePath(std::string_view path);
};

// UTF-16 units (length of them, or up to the NUL with length -1) as bytes in the
// code page. False when a character has no form there: never a look-alike
// ("Ł" is not "L"), never a question mark. out is then unchanged.
bool Narrow(const wchar_t* text, int length, std::string& out);

}  // namespace wide_text
