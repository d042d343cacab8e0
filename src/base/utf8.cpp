/*
 * Checks text in one forward pass: the lead byte fixes the length of a sequence and the range of
 * its second byte, and the pass stops at the first violation. Empty text is valid.
 */
#include "base/utf8.h"

bool isValidUtf8(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80; // bounds of the second byte, which rule out overlong forms,
        unsigned char high = 0xbf; // surrogates and code points above U+10FFFF
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        // The length test must come first, as it keeps byte(i + 1) inside the text. For ED A0 80,
        // a surrogate, `high` is 0x9f, so A0 fails here.
        if (n - i < length || byte(i + 1) < low || byte(i + 1) > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((byte(i + k) & 0xc0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}
