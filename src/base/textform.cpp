#include "base/textform.h"

#include "base/whitespace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace textform {

namespace {

std::string_view nonFiniteText(double value)
{
    if (std::isnan(value))
        return "NaN";
    return value > 0 ? "Infinity" : "-Infinity";
}

// Longest fixed-point text: sign, 309 integer digits, point, kMaxDecimals + 1 decimals.
constexpr std::size_t kFixedBufferSize = 352;

constexpr std::array<std::uint64_t, kMaxDecimals + 1> kPow5 = [] {
    std::array<std::uint64_t, kMaxDecimals + 1> powers{};
    std::uint64_t p = 1;
    for (auto &entry : powers) {
        entry = p;
        p *= 5;
    }
    return powers;
}();

// Writes `q / 10^decimals` with exactly `decimals` places, right-aligned so it ends at `end`.
// Returns the start of the text.
char *writeScaledInteger(char *end, std::uint64_t q, int decimals, bool negative)
{
    char *p = end;
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q != 0);
    if (negative)
        *--p = '-';
    return p;
}

// Adds one unit in the last place to the magnitude of a fixed-point text ("-0.99" -> "-1.00").
// `buffer` must have room for one more character after `length`. (A carry out of the first
// digit needs an all-nines tie, which exists only at 0 places, where writeFixed never gets
// here; it is handled anyway so the function stands on its own.)
std::size_t incrementMagnitude(char *buffer, std::size_t length)
{
    const std::size_t first = buffer[0] == '-' ? 1 : 0;
    for (std::size_t i = length; i-- > first;) {
        if (buffer[i] == '.')
            continue;
        if (buffer[i] != '9') {
            ++buffer[i];
            return length;
        }
        buffer[i] = '0';
    }
    std::copy_backward(buffer + first, buffer + length, buffer + length + 1);
    buffer[first] = '1';
    return length + 1;
}

// Fixed-point text of a finite value into `buffer`, ties away from zero, never "-0.00".
// Returns the text, which lies somewhere inside `buffer`.
std::string_view writeFixed(char (&buffer)[kFixedBufferSize], double value, int decimals)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biasedExponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biasedExponent - 1075;
    }
    char *const end = buffer + kFixedBufferSize;
    if (mantissa == 0) {
        char *start = writeScaledInteger(end, 0, decimals, false);
        return {start, static_cast<std::size_t>(end - start)};
    }

    // value = mantissa * 2^exponent with an odd mantissa, so
    // value * 10^decimals = (mantissa * 5^decimals) * 2^(exponent + decimals), where the first
    // factor is odd: the product is an exact tie (k + 1/2) exactly when the power of two is 2^-1.
    const int trailingZeros = std::countr_zero(mantissa);
    mantissa >>= trailingZeros;
    exponent += trailingZeros;
    const int shift = exponent + decimals;

    // Fast exact path: the scaled value and its rounding fit in 64-bit integer arithmetic.
    if (mantissa <= std::numeric_limits<std::uint64_t>::max() / kPow5[decimals]) {
        const std::uint64_t scaled = mantissa * kPow5[decimals];
        std::uint64_t q = 0;
        bool exact = false;
        if (shift >= 0 && shift <= std::countl_zero(scaled)) {
            q = scaled << shift;
            exact = true;
        } else if (shift < 0 && shift > -64) {
            const int s = -shift;
            q = scaled >> s;
            const std::uint64_t remainder = scaled & ((std::uint64_t{1} << s) - 1);
            if (remainder >= (std::uint64_t{1} << (s - 1)))
                ++q; // at or above one half: away from zero
            exact = true;
        }
        if (exact) {
            char *start = writeScaledInteger(end, q, decimals, negative && q != 0);
            return {start, static_cast<std::size_t>(end - start)};
        }
    }

    // General path: to_chars is correctly rounded, and differs from ties away from zero only
    // on an exact tie, whose text at one more place is exact and ends in 5.
    const bool tie = shift == -1;
    const int places = tie ? decimals + 1 : decimals;
    const auto result = std::to_chars(buffer, buffer + kFixedBufferSize - 1, value,
                                      std::chars_format::fixed, places);
    std::size_t length = static_cast<std::size_t>(result.ptr - buffer);
    if (tie) {
        length -= decimals == 0 ? 2 : 1; // drop the 5, and the point when no places remain
        length = incrementMagnitude(buffer, length);
    }
    if (buffer[0] == '-' &&
        std::all_of(buffer + 1, buffer + length, [](char c) { return c == '0' || c == '.'; }))
        return {buffer + 1, length - 1};
    return {buffer, length};
}

void appendReal(std::string &out, double value)
{
    if (!std::isfinite(value)) {
        out += nonFiniteText(value);
        return;
    }
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                          std::chars_format::fixed);
        const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
        out += text;
        if (text.find('.') == std::string_view::npos)
            out += ".0";
        return;
    }
    // Exponent form as the shortest scientific text gives it, without the zero padding of
    // the exponent: "1e+21", "1.5e-7".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    out += text.substr(0, e + 2); // mantissa, 'e' and the exponent's sign
    std::string_view digits = text.substr(e + 2);
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    out += digits;
}

template <typename Integer>
void appendInteger(std::string &out, Integer value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendQuoted(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, plainStart, i - plainStart);
        plainStart = i + 1;
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
            out += "u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    out.append(text, plainStart);
    out += '"';
}

// Compact JSON, except that reals are written by realText. Recursion depth follows the
// nesting of the value, which the JSON parser already bounds.
void appendJson(std::string &out, const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: appendInteger(out, value.get_int64()); break;
    case boost::json::kind::uint64: appendInteger(out, value.get_uint64()); break;
    case boost::json::kind::double_: appendReal(out, value.get_double()); break;
    case boost::json::kind::string: appendQuoted(out, value.get_string()); break;
    case boost::json::kind::array: {
        out += '[';
        bool first = true;
        for (const auto &element : value.get_array()) {
            if (!first)
                out += ',';
            first = false;
            appendJson(out, element);
        }
        out += ']';
        break;
    }
    case boost::json::kind::object: {
        out += '{';
        bool first = true;
        for (const auto &member : value.get_object()) {
            if (!first)
                out += ',';
            first = false;
            appendQuoted(out, member.key());
            out += ':';
            appendJson(out, member.value());
        }
        out += '}';
        break;
    }
    }
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string textForm(const boost::json::value &value)
{
    if (const auto *string = value.if_string())
        return std::string(*string);
    std::string out;
    appendJson(out, value);
    return out;
}

std::string realText(double value)
{
    std::string out;
    appendReal(out, value);
    return out;
}

std::string formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::string(nonFiniteText(value));
    char buffer[kFixedBufferSize];
    return std::string(writeFixed(buffer, value, std::clamp(decimals, 0, kMaxDecimals)));
}

std::optional<double> parseDecimal(std::string_view text)
{
    text = trimWhiteSpace(text);
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (text == "Infinity")
        return negative ? -kInfinity : kInfinity;

    // Check the whole form here: from_chars alone would also take "inf", "nan(...)" and a
    // prefix of trailing garbage.
    std::size_t i = 0;
    const std::size_t n = text.size();
    std::size_t leadingZeros = 0; // before the first significant digit, both sides of the point
    std::int64_t integerDigits = 0;
    while (i < n && text[i] == '0') {
        ++i;
        ++leadingZeros;
    }
    bool significant = false;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++integerDigits;
        significant = true;
    }
    std::size_t digitCount = leadingZeros + static_cast<std::size_t>(integerDigits);
    std::int64_t fractionLeadingZeros = 0;
    if (i < n && text[i] == '.') {
        ++i;
        for (; i < n && isDigit(text[i]); ++i) {
            ++digitCount;
            if (text[i] != '0')
                significant = true;
            else if (!significant)
                ++fractionLeadingZeros;
        }
    }
    if (digitCount == 0)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == n || !isDigit(text[i]))
            return std::nullopt;
        for (; i < n && isDigit(text[i]); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    double result = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + n, result);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Out of range is either far above the largest double or far below the smallest, so
        // the sign of the decimal magnitude tells overflow from underflow.
        const std::int64_t magnitude =
            integerDigits > 0 ? exponent + integerDigits : exponent - fractionLeadingZeros;
        result = magnitude > 0 ? kInfinity : 0.0;
    } else if (parsed.ec != std::errc() || parsed.ptr != text.data() + n) {
        return std::nullopt;
    }
    return negative ? -result : result;
}

} // namespace textform
