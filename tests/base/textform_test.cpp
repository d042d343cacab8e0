/*
 * Pins how JSON values and doubles become text and how text becomes a double again. Tables of
 * cases fix exact spellings, while random sweeps check round trips and compare fixed-place
 * rounding with a slow reference that works on the exact decimal digits. Doubles that were parsed
 * are compared by bits, so a lost sign on a zero counts as a failure. The random engines have
 * fixed seeds, so a failing value comes up again on the next run with the same standard library.
 */
#include "base/textform.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace json = boost::json;
using textform::formatFixed;
using textform::parseDecimal;
using textform::realText;
using textform::textForm;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Names a double in failure traces. Seventeen significant digits tell any two doubles apart, so
// the trace gives the exact input: 0.1 shows as 0.10000000000000001.
std::string describe(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

// Plain == would call 0.0 and -0.0 equal and a NaN unlike itself. Comparing bits keeps the sign of
// zero, and any two NaNs match, since the text "NaN" cannot carry a payload.
bool sameDouble(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

// Reference rounding from the exact decimal expansion of the double (every double has one
// of at most 1074 places): cut after `decimals` places and round up in magnitude when the
// next digit is 5 or more. That is ties away from zero by definition.
std::string referenceFixed(double value, int decimals)
{
    // The longest finite result takes 1385 characters: a sign, 309 whole digits, the point and
    // 1074 places. Value must be finite, because the code below relies on finding a point.
    std::string exact(1400, '\0');
    const auto result = std::to_chars(exact.data(), exact.data() + exact.size(), value,
                                      std::chars_format::fixed, 1074);
    exact.resize(static_cast<std::size_t>(result.ptr - exact.data()));
    const std::size_t point = exact.find('.');
    // With 0 places the point goes too. For 0.125 and 2 places this keeps "0.12", and the digit
    // tested next is the 5 after it.
    std::string text = exact.substr(0, decimals == 0 ? point : point + 1 + decimals);
    if (exact[point + 1 + decimals] >= '5') {
        const std::size_t first = text[0] == '-' ? 1 : 0;
        bool carry = true;
        // Adds one to the last kept digit and moves left while a 9 turns into 0, stepping over the
        // point. For 0.999 at 2 places, "0.99" becomes "1.00". The decrement inside the condition
        // lets the loop reach the first digit but not the sign.
        for (std::size_t i = text.size(); carry && i-- > first;) {
            if (text[i] == '.')
                continue;
            carry = text[i] == '9';
            text[i] = carry ? '0' : static_cast<char>(text[i] + 1);
        }
        // A carry still left means that every digit was a 9: 99.5 at 0 places goes from "99" to
        // "00" and then to "100". The new 1 goes in after any minus sign.
        if (carry)
            text.insert(first, 1, '1');
    }
    // A result with nothing but zeros loses its minus, so -0.004999 at 2 places gives "0.00". This
    // runs after rounding, since only then is it known whether a digit other than zero is left.
    if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

} // namespace

// A string on its own comes out bare, but inside an array or object it is quoted and escaped.
TEST(TextForm, EveryJsonKind)
{
    // Built by hand because standard JSON text has no spelling for infinities or NaN.
    json::array withNonFinite{1.5, kInf, -kInf, kNaN};
    struct Case {
        json::value value;
        std::string expected;
    };
    // Whole doubles keep ".0", also when nested: 1E2 is read as a double and written as 100.0,
    // which stays distinct from the integer 100. Object members keep their order, so "z" stays
    // before "a".
    const std::vector<Case> cases = {
        {json::value("plain text"), "plain text"},
        {json::value(""), ""},
        {json::value(" spaced \"quoted\" \n"), " spaced \"quoted\" \n"},
        {json::value(std::int64_t{5}), "5"},
        {json::value(std::int64_t{-17}), "-17"},
        {json::value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {json::value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {json::value(18.0), "18.0"},
        {json::value(30.5), "30.5"},
        {json::value(1e21), "1e+21"},
        {json::value(kNaN), "NaN"},
        {json::value(true), "true"},
        {json::value(false), "false"},
        {json::value(nullptr), "null"},
        {json::value(json::array{}), "[]"},
        {json::value(json::object{}), "{}"},
        {json::parse(R"([1, 2.5, 3.0, "a\"b\\c", null, true, {"k": 1E2}])"),
         R"([1,2.5,3.0,"a\"b\\c",null,true,{"k":100.0}])"},
        {json::parse(R"({"z": 1, "a": {"n\tl": [0.1, -0.0]}, "\u0001": "\u001f\b\f\n\r\t"})"),
         R"({"z":1,"a":{"n\tl":[0.1,-0.0]},"\u0001":"\u001f\b\f\n\r\t"})"},
        {json::parse(R"(["héllo €"])"), R"(["héllo €"])"},
        {json::value(withNonFinite), "[1.5,Infinity,-Infinity,NaN]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(json::serialize(c.value));
        EXPECT_EQ(textForm(c.value), c.expected);
    }
}

TEST(TextForm, CompactJsonReadsBackAsTheSameValue)
{
    // These values break easily on the way through text: 18446744073709551615 does not fit a
    // signed 64-bit integer, 123456789012345678 would change if it passed through a double, and
    // 0.30000000000000004 needs all 17 digits.
    const json::value values[] = {
        json::parse(R"({"name": "a \"b\" \\ \u0000 \u007f", "list": [1, -2, 3.25, 1e-7, 1e300],
                        "nested": {"empty": {}, "none": [], "flag": false, "big": 18446744073709551615}})"),
        json::parse(R"([[[["deep"]]], 0.30000000000000004, 123456789012345678])"),
    };
    for (const auto &value : values) {
        SCOPED_TRACE(json::serialize(value));
        EXPECT_EQ(json::parse(textForm(value)), value);
    }
}

TEST(RealText, ShortestRoundTripWithPointZero)
{
    struct Case {
        double value;
        const char *expected;
    };
    // The rows on either side of each switch of notation matter most: 1e20 is written out in full
    // but 1e21 has an exponent, and 1e-6 is written out but 1e-7 is not. Text with an exponent
    // gets no added ".0".
    const std::vector<Case> cases = {
        {18.0, "18.0"},
        {30.5, "30.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-3.0, "-3.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.125, "123456789.125"},
        {100000.0, "100000.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {-1.5e300, "-1.5e+300"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(realText(c.value), c.expected);
    }
}

TEST(RealText, ReadsBackAsTheSameDouble)
{
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns spread evenly over all exponents, where a uniform range would hardly
        // ever give tiny values. About one pattern in 2048 is an infinity or a NaN, so those are
        // exercised as well.
        const double value = std::bit_cast<double>(random());
        SCOPED_TRACE(describe(value));
        const auto parsed = parseDecimal(realText(value));
        ASSERT_TRUE(parsed.has_value()) << realText(value);
        EXPECT_TRUE(sameDouble(*parsed, value)) << realText(value);
    }
}

TEST(FormatFixed, RoundsTheExactValueTiesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char *expected;
    };
    // Halves exist only below 2^52, so 4503599627370495.5 is the largest double that can tie at 0
    // places. The literal 9007199254740993.0 is already 9007199254740992 before the call, because
    // odd whole numbers above 2^53 have no double.
    const std::vector<Case> cases = {
        // Exact binary ties, where round-half-even would go the other way half the time.
        {0.125, 2, "0.13"},
        {0.375, 2, "0.38"},
        {-0.125, 2, "-0.13"},
        {0.5, 0, "1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-0.5, 0, "-1"},
        {9.5, 0, "10"},
        {99.5, 0, "100"},
        {1e15 + 0.5, 0, "1000000000000001"},
        {4503599627370495.5, 0, "4503599627370496"},
        // Ties whose scaled mantissa no longer fits 64 bits.
        {35184372088832.0078125, 6, "35184372088832.007813"},
        {17179869184.000003814697265625, 17, "17179869184.00000381469726563"},
        // Stored below the tie: 1.00499999..., 2.67499999..., 9.99499999..., 1.11499999...
        {1.005, 2, "1.00"},
        {2.675, 2, "2.67"},
        {9.995, 2, "9.99"},
        {1.115, 2, "1.11"},
        // Stored above the tie: 12.3450000000000006..., 0.00500000000000000010...
        {12.345, 2, "12.35"},
        {0.005, 2, "0.01"},
        {-0.005, 2, "-0.01"},
        {0.4999999999999999, 0, "0"},
        // Plain rounding, carries and padding.
        {0.0, 2, "0.00"},
        {12.5, 2, "12.50"},
        {42, 2, "42.00"},
        {0.999, 2, "1.00"},
        {-999.999, 2, "-1000.00"},
        {0.1, 17, "0.10000000000000001"},
        {7.0, 0, "7"},
        // Large values: beyond 2^53 every double is a whole number.
        {1e15 + 0.5, 2, "1000000000000000.50"},
        {9007199254740993.0, 2, "9007199254740992.00"},
        {1e21, 2, "1000000000000000000000.00"},
        {-1e300, 0,
         "-1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160"},
        // Results that round to zero carry no sign.
        {-0.0, 2, "0.00"},
        {-0.001, 2, "0.00"},
        {-0.004999, 2, "0.00"},
        {-0.4, 0, "0"},
        {-std::numeric_limits<double>::denorm_min(), 17, "0.00000000000000000"},
        // Places outside 0..17 are clamped.
        {1.23456, -3, "1"},
        {0.1, 40, "0.10000000000000001"},
        {kNaN, 2, "NaN"},
        {kInf, 2, "Infinity"},
        {-kInf, 0, "-Infinity"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value) + " to " + std::to_string(c.decimals) + " places");
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.expected);
    }
}

// Compares against rounding of the exact decimal expansion over every number of places, on
// values spread over many magnitudes and on generated exact ties (odd / 2^(places + 1)).
TEST(FormatFixed, AgreesWithExactDecimalRounding)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> exponent(-80, 90);
    std::uniform_int_distribution<int> bits(1, 53);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> values;
    // Magnitudes run from below 1e-24 up to about 1e27, all finite as the reference requires.
    for (int i = 0; i < 1500; ++i)
        values.push_back(std::ldexp(unit(random), exponent(random)));
    for (int i = 0; i < 300; ++i)
        values.push_back(std::round(unit(random) * 1e6) / 100.0); // money-like amounts
    for (int places = 0; places <= textform::kMaxDecimals; ++places)
        for (int i = 0; i < 40; ++i) {
            // Keeps 1 to 53 random bits and sets the lowest. The shift stays within 11 to 63, and
            // 53 bits convert to double without rounding.
            const std::uint64_t odd = (random() >> (64 - bits(random))) | 1;
            // An odd number over 2^(places + 1) has exactly places + 1 decimals, the last being 5.
            // With 2 places and odd 1 this is 1/8 = 0.125, halfway between 0.12 and 0.13.
            const double tie = std::ldexp(static_cast<double>(odd), -(places + 1));
            values.push_back(i % 2 == 0 ? tie : -tie);
        }

    for (const double value : values)
        for (int places = 0; places <= textform::kMaxDecimals; ++places) {
            SCOPED_TRACE(describe(value) + " to " + std::to_string(places) + " places");
            // Stops at the first mismatch, since one rounding error could otherwise report itself
            // thousands of times.
            ASSERT_EQ(formatFixed(value, places), referenceFixed(value, places));
        }
}

TEST(ParseDecimal, AcceptedForms)
{
    struct Case {
        std::string text;
        double expected;
    };
    // The range rows look at the value as a whole, not at the exponent alone: "0.0001e400" is
    // 1e396 and overflows, "1000e-330" is 1e-327 and vanishes, and "0e999999" stays zero. An
    // exponent of twenty nines fits no 64-bit integer, yet must still be accepted. The split
    // string literals keep a hex escape from swallowing the digit after it.
    const std::vector<Case> cases = {
        {"5", 5.0},
        {"  5  ", 5.0},
        {"\t\r\n\f\v12.50\n", 12.5},
        // Unicode white space trims as in names: no-break, em and ideographic spaces.
        {"\xc2\xa0" "5\xe2\x80\x83\xe3\x80\x80", 5.0},
        {"+5", 5.0},
        {"-5", -5.0},
        {"-0", -0.0},
        {"007", 7.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.25", -0.25},
        {"1e3", 1000.0},
        {"1E+3", 1000.0},
        {"2.5e-3", 0.0025},
        {"5.e3", 5000.0},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"NaN", kNaN},
        {" Infinity ", kInf},
        {"+Infinity", kInf},
        {"-Infinity", -kInf},
        // Out of range: overflow to an infinity, underflow to a zero, each with its sign.
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"0.0001e400", kInf},
        {"1e99999999999999999999", kInf},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1000e-330", 0.0},
        {"0.1e-99999999999999999999", 0.0},
        {"0e999999", 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const auto parsed = parseDecimal(c.text);
        ASSERT_TRUE(parsed.has_value());
        // The bit comparison is what makes "-0" and "-1e-400" prove that they yield a negative
        // zero.
        EXPECT_TRUE(sameDouble(*parsed, c.expected)) << describe(*parsed);
    }
}

TEST(ParseDecimal, RejectedForms)
{
    // The names of the special values are case-sensitive, and NaN takes no sign. White space is
    // trimmed at the ends only, so a no-break space between digits is refused. The string with a
    // NUL needs its explicit length, or it would shrink to a valid "5".
    const std::vector<std::string> cases = {
        "", "   ", "abc", "1,5", "1 000", "0x10", "1e", "1e+", "e5", ".", ".e5", "+", "-",
        "--5", "+-5", "5abc", "1.2.3", "inf", "nan", "infinity", "-NaN", "Infinity5",
        std::string("5\0", 2), "5\xc2\xa0" "0", "\xef\xbc\x91",
    };
    for (const auto &text : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(parseDecimal(text), std::nullopt);
    }
}

TEST(ParseDecimal, ReadsBackWhatFormatFixedWrites)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> amount(-1e7, 1e7);
    std::vector<double> values = {kNaN, kInf, -kInf, 0.0, -0.001, 0.125, 1e300};
    for (int i = 0; i < 5000; ++i)
        values.push_back(amount(random));
    for (const double value : values) {
        const std::string text = formatFixed(value, 2);
        SCOPED_TRACE(text);
        const auto parsed = parseDecimal(text);
        ASSERT_TRUE(parsed.has_value());
        // Writing the parsed value again must give the same text, so repeated saving and loading
        // cannot drift.
        EXPECT_EQ(formatFixed(*parsed, 2), text);
        // Rounding to 2 places moves a finite value by at most 0.005. The slack is needed: 0.125
        // is written as 0.13, and the difference of the two doubles lies a hair above 0.005.
        if (!std::isfinite(value))
            EXPECT_TRUE(sameDouble(*parsed, value));
        else
            EXPECT_LE(std::fabs(*parsed - value), 0.005 * (1 + 1e-12) + std::fabs(value) * 1e-15);
    }
}
