/*
 * Holds parseJson to two independent yardsticks: std::from_chars for the value of a real, and
 * Boost.JSON's own parser for the kind and text of a few plain numbers. The first test sends fixed
 * and random decimals through parseJson, bare and then inside an object, and compares sign and
 * value. The second goes through integers, key order, the caller's memory resource, input that
 * must be refused, and the nesting limit. Both ways of reporting failure are used: the overload
 * that fills an error code and the one that throws.
 */
#include "base/jsonparse.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// Works out the reference value with std::from_chars, which rounds to the nearest double whatever
// the locale. The end pointer is checked as well, because from_chars stops quietly at the first
// character it cannot use and would then give the value of a shorter number.
double nearest(const std::string &text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(ec, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    return value;
}

// Bit-for-bit, so that -0.0 and 0.0 differ.
void expectSameDouble(double actual, double expected, const std::string &text)
{
    EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << text;
    EXPECT_EQ(actual, expected) << text;
}

TEST(ParseJson, RealsAreTheDoubleNearestToTheirText)
{
    // Numbers that binary arithmetic on the POS side produces, half-cent neighbours, the limits
    // of the double range and ties that must round to even.
    std::vector<std::string> texts = {
        "0.30000000000000004", "0.9750000000000001", "0.9749999999999999", "1.0049999999999999",
        "1.005", "2.675", "0.1", "1e23", "8.98846567431158e307", "1.7976931348623157e308",
        "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324",
        "2.4703282292062328e-324", "9007199254740993.0", "9007199254740993e0", "-0.0",
        "123456789012345678901234567890", "18446744073709551616", "-9223372036854775809",
        "0.000000000000000000000000000000000000000000001e+45", "7.038531e-26",
        // A zero with an exponent past the double range: Boost.JSON's own reader makes these NaN.
        "0e3081", "-0e400", "0.0e999",
    };
    // Random 17-digit decimals over a spread of exponents: about a third of these came out one
    // step off with the default reader.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        std::string text = (i % 3 == 0 ? "-0." : "0.");
        for (int digit = 0; digit < 17; ++digit)
            text += char('0' + random() % 10);
        // The remainder is turned into an int before 30 is taken off, as an unsigned subtraction
        // would wrap: a remainder of 0 gives e-30 and one of 60 gives e30.
        text += "e" + std::to_string(int(random() % 61) - 30);
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        std::error_code error;
        const json::value value = parseJson(text, error);
        ASSERT_FALSE(error) << text << ": " << error.message();
        // Whole numbers that fit no 64-bit integer must come out as doubles too:
        // 18446744073709551616 is one above the largest uint64 and -9223372036854775809 one below
        // the smallest int64.
        ASSERT_TRUE(value.is_double()) << text;
        expectSameDouble(value.get_double(), nearest(text), text);

        // Inside a document, as a frame carries it.
        const json::value line = parseJson(R"({"tempRate":)" + text + R"(,"count":1})", error);
        ASSERT_FALSE(error) << text;
        expectSameDouble(line.at("tempRate").as_double(), nearest(text), text);
    }
}

TEST(ParseJson, KeepsIntegersKeyOrderAndTheGrammar)
{
    const struct
    {
        const char *text;
        json::kind kind;
    } numbers[] = {
        {"0", json::kind::int64},
        {"-0", json::kind::int64},
        {"9223372036854775807", json::kind::int64},
        {"-9223372036854775808", json::kind::int64},
        {"9223372036854775808", json::kind::uint64},
        {"18446744073709551615", json::kind::uint64},
        {"1.0", json::kind::double_},
        {"1e2", json::kind::double_},
    };
    for (const auto &number : numbers) {
        SCOPED_TRACE(number.text);
        const json::value value = parseJson(number.text);
        EXPECT_EQ(value.kind(), number.kind);
        EXPECT_EQ(json::serialize(value), json::serialize(json::parse(number.text)));
    }
    // This is 2^53 + 1, which no double can hold; a detour through a double would give
    // 9007199254740992.
    EXPECT_EQ(parseJson("9007199254740993").as_int64(), 9007199254740993) << "integers stay exact";

    const std::string document =
        R"( {"zeta":1,"alpha":{"b":[true,null,"x\u00e9"],"a":-2.5},"mid":"","zeta2":{}} )";
    EXPECT_EQ(json::serialize(parseJson(document)),
              R"({"zeta":1,"alpha":{"b":[true,null,"xé"],"a":-2.5E0},"mid":"","zeta2":{}})");

    // Declared before the value that allocates from it, so that it is destroyed after it.
    json::monotonic_resource memory;
    const json::value onResource = parseJson(R"({"a":[1,2.5]})", &memory);
    EXPECT_EQ(onResource.storage().get(), json::storage_ptr(&memory).get());

    const struct
    {
        const char *name;
        std::string text;
    } broken[] = {
        {"empty", ""},
        {"only white space", "  "},
        {"trailing data", R"({"a":1} x)"},
        {"two documents", "1 2"},
        {"unterminated", R"({"a":)"},
        {"invalid UTF-8 in a text", "[\"\xc3\x28\"]"},
        {"a surrogate encoded as UTF-8", "\"\xed\xa0\x80\""},
        {"trailing comma", "[1,]"},
        {"comment", "/* x */ 1"},
        {"NaN literal", "NaN"},
        {"Infinity literal", "[Infinity]"},
        {"leading zero", "01"},
    };
    // Bad input has to show in three ways: the error code is set, the returned value is null
    // rather than a half-built document, and the overload without an error code throws.
    for (const auto &b : broken) {
        SCOPED_TRACE(b.name);
        std::error_code error;
        const json::value value = parseJson(b.text, error);
        EXPECT_TRUE(error);
        EXPECT_TRUE(value.is_null());
        EXPECT_THROW(parseJson(b.text), std::system_error);
    }

    // With a limit of 2, the two nested arrays of [[1]] just fit and the third level of [[[1]]] is
    // refused.
    json::parse_options shallow;
    shallow.max_depth = 2;
    std::error_code error;
    parseJson("[[1]]", error, {}, shallow);
    EXPECT_FALSE(error);
    parseJson("[[[1]]]", error, {}, shallow);
    EXPECT_TRUE(error) << "the depth bound holds";
}

} // namespace
