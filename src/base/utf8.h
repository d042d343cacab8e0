#pragma once
// Validity of UTF-8 text, for what the program writes where it will read it back.

#include <string_view>

// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut off at the end.
bool isValidUtf8(std::string_view text);
