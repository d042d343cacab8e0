#pragma once
// Text forms of JSON values and numbers: the one place every number and amount text of the
// program comes from.

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace textform {

// Most decimal places formatFixed writes; requests outside 0..kMaxDecimals are clamped.
inline constexpr int kMaxDecimals = 17;

// The text form of a JSON value: a string is itself (not quoted), an integer its decimal
// digits, a real its realText, booleans "true"/"false", null "null". Arrays and objects are
// written as compact JSON whose reals are also written by realText (so a non-finite real
// inside them reads "NaN"/"Infinity", as the JSON serializer writes it too).
std::string textForm(const boost::json::value &value);

// Shortest decimal text that reads back as the same double, with ".0" after a whole
// number ("18.0", "30.5", "-0.0"). Magnitudes from 1e-6 up to, not including, 1e21 are
// written in plain decimal ("100000.0", "0.000001"); others in exponent form without
// padding of the exponent ("1e+21", "1.5e-7"). Non-finite values are "NaN", "Infinity"
// and "-Infinity".
std::string realText(double value);

// `value` rounded to `decimals` places (clamped to 0..kMaxDecimals): the exact binary value
// is rounded to the nearest representation, ties away from zero. formatFixed(2.5, 0) == "3",
// formatFixed(0.125, 2) == "0.13", formatFixed(1.005, 2) == "1.00" (1.005 is stored just
// below the tie). A result that rounds to zero has no sign: formatFixed(-0.001, 2) ==
// "0.00", so an amount never shows as "-0.00". Non-finite values give "NaN", "Infinity",
// "-Infinity".
std::string formatFixed(double value, int decimals);

// Lenient decimal parse: surrounding white space (trimWhiteSpace: ASCII and Unicode) is ignored, then an optional sign,
// digits with an optional fraction (".5" and "5." are accepted) and an optional exponent
// ("1e3", "1E-3", "1e+3"). Returns nothing when the text is not such a number ("", "1,5",
// "0x10", "1e", "5abc"). "NaN", "Infinity" and "-Infinity" (the texts formatFixed writes)
// parse to their values, as does "+Infinity". A number beyond the range of a double gives
// an infinity of its sign; one too small for the smallest subnormal gives a zero of its sign.
std::optional<double> parseDecimal(std::string_view text);

} // namespace textform
