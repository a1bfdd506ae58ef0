/*
 * Writes indented JSON to a stdio stream and escapes strings for it. hasItems_ holds one flag per
 * open object or array, true once it holds a value; BeforeValue reads it to place commas and
 * newlines. Key sets afterKey_ so the next value stays on the key's line. Begin and End calls must
 * pair up, since End pops without checking.
 */
#include "json_writer.h"

#include <cmath>

namespace vela {

// An empty stack means the top-level value is complete, so the output ends with a newline; with
// containers left open none is added.
JsonWriter::~JsonWriter() {
    if (hasItems_.empty())
        std::fputc('\n', out_);
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0 when there is none.
size_t Utf8SequenceLength(std::string_view text) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    size_t length;
    // The bounds are narrowed for some lead bytes: E0 needs at least A0 (no overlong form), ED at
    // most 9F (no surrogates), F0 at least 90, and F4 at most 8F (nothing above U+10FFFF).
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // C0, C1, F5 and above, and a lone continuation byte never start a valid sequence.
        return 0;
    }
    // A sequence cut short by the end of text is invalid too, so only its lead byte is replaced.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; i++)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    return length;
}

}  // namespace

// Bytes that are not UTF-8 become U+FFFD, so the output is valid JSON whatever
// a name or path holds; callers give raw bytes in a hex field beside.
std::string JsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t length = Utf8SequenceLength(text.substr(i));
            if (length == 0) {
                // One byte is skipped before retrying: E2 then 41 gives U+FFFD then 'A'.
                out += "\ufffd";
                i++;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        i++;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

void JsonWriter::Newline() {
    std::fputc('\n', out_);
    for (size_t i = 0; i < hasItems_.size(); i++)
        std::fputs("  ", out_);
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // At top level nothing is separated; inside a container, each value after the first gets a
    // comma, and every value starts on a new line indented one step per open container.
    if (!hasItems_.empty()) {
        if (hasItems_.back())
            std::fputc(',', out_);
        hasItems_.back() = true;
        Newline();
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    std::fputc('{', out_);
    hasItems_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    bool had = hasItems_.back();
    hasItems_.pop_back();
    // An empty container closes on the same line as {} or []; otherwise the closer goes on its own
    // line at the outer indent, the level being popped already.
    if (had)
        Newline();
    std::fputc('}', out_);
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    std::fputc('[', out_);
    hasItems_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    bool had = hasItems_.back();
    hasItems_.pop_back();
    if (had)
        Newline();
    std::fputc(']', out_);
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    BeforeValue();
    std::fprintf(out_, "\"%s\": ", JsonEscape(key).c_str());
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    BeforeValue();
    std::string text = "\"" + JsonEscape(value) + "\"";
    std::fwrite(text.data(), 1, text.size(), out_);
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
    BeforeValue();
    std::fprintf(out_, "%lld", static_cast<long long>(value));
    return *this;
}

JsonWriter& JsonWriter::UInt(uint64_t value) {
    BeforeValue();
    std::fprintf(out_, "%llu", static_cast<unsigned long long>(value));
    return *this;
}

JsonWriter& JsonWriter::Double(double value) {
    BeforeValue();
    // JSON has no NaN or infinity, so those are written as null.
    if (std::isfinite(value))
        std::fprintf(out_, "%.6g", value);
    else
        std::fputs("null", out_);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    std::fputs(value ? "true" : "false", out_);
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    std::fputs("null", out_);
    return *this;
}

}  // namespace vela
