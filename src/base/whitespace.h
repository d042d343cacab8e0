#pragma once
// Trimming of white space in names and descriptions that the POS sends.

#include <string_view>

// `text` without leading and trailing white space: ASCII spaces and controls 9 to 13, and the
// other Unicode white space characters (no-break, ideographic, line and paragraph separators
// and the like) encoded in UTF-8.
std::string_view trimWhiteSpace(std::string_view text);
