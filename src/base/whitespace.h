#pragma once
// The one trimming rule for every text the POS sends: names, descriptions, amounts, numbers.

#include <string_view>

// `text` without leading and trailing white space: ASCII spaces and controls 9 to 13, and the
// other Unicode white space characters (no-break, ideographic, line and paragraph separators
// and the like) encoded in UTF-8.
std::string_view trimWhiteSpace(std::string_view text);
