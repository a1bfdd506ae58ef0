// vela-drive's texts: conversions between its own code page (UTF-8 or ANSI) and
// UTF-16, which it talks to windows in, and
// the forms texts take in its messages.
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "vela_drive.h"

namespace vela::drive {

// Two passes: the first call measures the UTF-16 length, the second converts into a string of that
// size. Empty input returns at once, as the call fails on zero length.
std::wstring ToWide(const std::string& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string FromWide(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return std::string();
  int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr,
                      nullptr);
  return text;
}

namespace {
// The script's code page: CP_ACP until main sets CP_UTF8 for --utf8; Wide and Narrow convert with
// it.
UINT textCodePage = CP_ACP;
}

UINT TextCodePage() { return textCodePage; }
void SetTextCodePage(UINT codePage) { textCodePage = codePage; }
std::wstring Wide(const std::string& text) { return ToWide(text, textCodePage); }
std::string Narrow(const std::wstring& wide) { return FromWide(wide, textCodePage); }

// MB_ERR_INVALID_CHARS makes the call return 0 on an invalid sequence; empty text counts as valid.
bool IsUtf8(const std::string& text) {
  return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0) != 0;
}

// Output longer than 1023 bytes is cut short by vsnprintf.
std::string Format(const char* pattern, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, pattern);
  vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// Writes control bytes as \xNN (a newline gives \x0A) and escapes quotes and backslashes, forms
// the script's double quotes accept; bytes from 0x80 up pass unchanged.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += Format("\\x%02X", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Items are joined without escaping: {"A","B"} gives "A|B", while an empty list and {""} both give
// "".
std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += '|';
    out += items[i];
  }
  return out;
}

}  // namespace vela::drive
