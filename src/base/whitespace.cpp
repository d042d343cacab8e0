#include "base/whitespace.h"

namespace {

bool isSpaceCodePoint(char32_t c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// Code point of a one- to three-byte UTF-8 sequence (every white space character fits in
// three bytes); a malformed or overlong sequence gives a value that is no white space.
char32_t decode(std::string_view sequence)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    const auto continuation = [&](std::size_t i) { return (byte(i) & 0xc0) == 0x80; };
    switch (sequence.size()) {
    case 1:
        return byte(0) < 0x80 ? byte(0) : 0xfffd;
    case 2:
        if ((byte(0) & 0xe0) == 0xc0 && byte(0) >= 0xc2 && continuation(1))
            return (char32_t(byte(0) & 0x1f) << 6) | (byte(1) & 0x3f);
        return 0xfffd;
    case 3:
        if ((byte(0) & 0xf0) == 0xe0 && continuation(1) && continuation(2)) {
            const char32_t c = (char32_t(byte(0) & 0x0f) << 12) |
                               (char32_t(byte(1) & 0x3f) << 6) | (byte(2) & 0x3f);
            return c >= 0x800 ? c : 0xfffd; // overlong forms are not white space
        }
        return 0xfffd;
    default:
        return 0xfffd;
    }
}

// Length in bytes of the white space character at the start of `text`, or 0.
std::size_t leadingSpace(std::string_view text)
{
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        if (isSpaceCodePoint(decode(text.substr(0, length))))
            return length;
    }
    return 0;
}

// Length in bytes of the white space character at the end of `text`, or 0.
std::size_t trailingSpace(std::string_view text)
{
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        if (isSpaceCodePoint(decode(text.substr(text.size() - length))))
            return length;
    }
    return 0;
}

} // namespace

std::string_view trimWhiteSpace(std::string_view text)
{
    while (const std::size_t n = leadingSpace(text))
        text.remove_prefix(n);
    while (const std::size_t n = trailingSpace(text))
        text.remove_suffix(n);
    return text;
}
