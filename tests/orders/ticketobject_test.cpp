/*
 * Checks how order lines in JSON become TicketObject and Modifier records and how those records
 * are written back. The key tests start from one valid line, change a single entry by its path and
 * read the result as the second of two lines, so that a refusal can be matched against its full
 * error text. Accepted values are looked up in the output of toJson, so those rows exercise reader
 * and writer together. Other tests call the conversion helpers directly on small JSON texts, try
 * the size limits at their edges, or compare a complete record with the one read back from its own
 * output.
 */
#include "orders/ticketobject.h"

#include "base/textform.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// The smallest line every reader accepts: the required keys and one modifier, plus keys the
// display does not know, which every reader ignores.
json::object minimalLine()
{
    // Every call parses a new object, so a test may change its copy without affecting the next
    // caller. Several reals, such as count and cost, are given as JSON integers, which their
    // readers accept.
    return json::parse(R"({"count": 1, "rateOfDiscount": 0, "tempRate": 2.5, "staff_id": 4,
                           "menu": {"sale_price": 2.5, "cost": 1, "printer": "bar"},
                           "modifiers": [{"price": 0.5, "group": "Milk"}]})")
        .as_object();
}

// Sets (or, when `value` is nothing, removes) the entry at a path such as "count",
// "menu.sale_price" or "modifiers[0].price".
void setAt(json::object &root, std::string_view path, const std::optional<json::value> &value)
{
    // Walks down one segment per round. For "modifiers[0].price" the first round takes
    // "modifiers[0]", steps into element 0 and leaves "price"; the second round finds neither dot
    // nor bracket and sets or erases that key. A path therefore has to end in a plain key, not in
    // an index.
    json::object *object = &root;
    while (true) {
        // Without a dot this is npos, and substr(0, npos) then yields the whole remaining path as
        // the last segment.
        const std::size_t dot = path.find('.');
        std::string_view segment = path.substr(0, dot);
        const std::size_t bracket = segment.find('[');
        if (dot == std::string_view::npos && bracket == std::string_view::npos) {
            // Setting works for a key the line does not have yet, because operator[] inserts it;
            // erasing an absent key does nothing.
            if (value)
                (*object)[segment] = *value;
            else
                object->erase(segment);
            return;
        }
        // at() throws when the key is absent, so everything before the last segment must already
        // exist in the line. In the minimal line that means "menu" and "modifiers[0]".
        json::value *next = &object->at(segment.substr(0, bracket));
        // The text handed to stoul still has its closing bracket, as in "0]"; stoul stops at the
        // first character that is not a digit and gives 0.
        if (bracket != std::string_view::npos)
            next = &next->as_array().at(std::stoul(std::string(segment.substr(bracket + 1))));
        object = &next->as_object();
        path.remove_prefix(dot + 1);
    }
}

// The entry at a path in a written object, as text; "<absent>" when the key is not there.
std::string textAt(const json::object &root, std::string_view path)
{
    // Turns the path into a JSON Pointer: "modifiers[0].price" becomes "/modifiers[0].price", then
    // "/modifiers/0]/price", and without the bracket "/modifiers/0/price". Keys that contain a
    // dot, bracket or slash cannot be addressed this way.
    std::string pointer = "/" + std::string(path);
    for (char &c : pointer) {
        if (c == '.' || c == '[')
            c = '/';
    }
    std::erase(pointer, ']');
    // find_pointer belongs to json::value, not to json::object, hence the copy. It must stay alive
    // until the text is made, since the pointer found below refers into it.
    const json::value document = root;
    json::error_code error;
    // This overload reports a missing key through the error code and a null result instead of
    // throwing, which is what lets absence become a text. A key holding JSON null is found and
    // gives "null", so the two cases stay distinct.
    const json::value *value = document.find_pointer(pointer, error);
    return value ? textform::textForm(*value) : "<absent>";
}

std::vector<std::string> keysOf(const json::object &object)
{
    // A Boost.JSON object iterates in insertion order, so the list shows the order in which the
    // writer added its keys.
    std::vector<std::string> keys;
    for (const auto &member : object)
        keys.emplace_back(member.key());
    return keys;
}

// Reads `line` as the second element of an orders array, so that the reported index shows.
std::vector<TicketObject> readAsSecondLine(const json::object &line)
{
    // The first element is valid, so a failure can only come from the line under test, and its
    // path has to start with "orders[1]". A reader that reported a fixed index 0 would be caught.
    json::array orders;
    orders.emplace_back(minimalLine());
    orders.emplace_back(line);
    return readTicketLines(orders);
}

// Not valid JSON, so it cannot be confused with a value that a case wants parsed.
constexpr std::string_view kMissing = "<missing>";

// One change to the minimal line and what must come of it. The same path places the value and, on
// success, finds it in the written object, so it has to name a key that reader and writer spell
// alike.
struct KeyCase
{
    std::string path;
    std::string value; // JSON text, or kMissing to remove the key
    // On success: the field's text as the writer gives it back; on failure: the error text.
    std::string expected;
    // Left out in the rows that succeed; a row that expects an error has to end in true, or its
    // error text would be compared with a field.
    bool fails = false;
};

// Each row changes one key and leaves the rest of the line valid. The expected texts show the kind
// of the field as well as its value: count given as 3 comes back as "3.0" because it is held as a
// real, while voidItem given as 1 comes back as "1". For store_id, 9223372036854775807 is the
// largest signed 64-bit value and is kept; one more still parses as an unsigned integer and is
// refused with a message of its own.
TEST(TicketObjectRead, EveryKindOfKeyAcceptsItsFormsAndNamesWhatWasWrong)
{
    const std::vector<KeyCase> cases = {
        // Integers: JSON integers only.
        {"voidItem", "1", "1"},
        {"voidItem", "-7", "-7"},
        {"voidItem", "null", "null"},
        {"voidItem", std::string(kMissing), "null"},
        {"voidItem", "1.0", "orders[1].voidItem: expected an integer, got a real", true},
        {"voidItem", "1e0", "orders[1].voidItem: expected an integer, got a real", true},
        {"voidItem", "\"1\"", "orders[1].voidItem: expected an integer, got a string", true},
        {"paidcount", "true", "orders[1].paidcount: expected an integer, got a boolean", true},
        {"store_id", "9223372036854775807", "9223372036854775807"},
        {"store_id", "9223372036854775808",
         "orders[1].store_id: expected an integer, got an integer beyond the 64-bit range", true},
        {"menu.user_id", "[]", "orders[1].menu.user_id: expected an integer, got an array", true},
        {"menu.is_inventory", "{}",
         "orders[1].menu.is_inventory: expected an integer, got an object", true},
        {"modifiers[0].quantity", "2.5",
         "orders[1].modifiers[0].quantity: expected an integer, got a real", true},
        // Required reals: any JSON number, nothing else.
        {"count", "3", "3.0"},
        {"count", "0.25", "0.25"},
        {"count", std::string(kMissing),
         "orders[1].count: expected a number, got no value (the key is missing)", true},
        {"count", "null", "orders[1].count: expected a number, got null", true},
        {"rateOfDiscount", "\"10\"", "orders[1].rateOfDiscount: expected a number, got a string",
         true},
        {"tempRate", "[1]", "orders[1].tempRate: expected a number, got an array", true},
        {"menu.sale_price", "\"3.50\"",
         "orders[1].menu.sale_price: expected a number, got a string", true},
        {"menu.cost", std::string(kMissing),
         "orders[1].menu.cost: expected a number, got no value (the key is missing)", true},
        {"modifiers[0].price", "null", "orders[1].modifiers[0].price: expected a number, got null",
         true},
        // Reals with a default.
        {"notePrice", std::string(kMissing), "0.0"},
        {"notePrice", "null", "0.0"},
        {"notePrice", "1", "1.0"},
        {"notePrice", "\"1\"", "orders[1].notePrice: expected a number, got a string", true},
        {"combo_combined_price", "\"\"", "0.0"},
        {"combo_combined_price", "null", "0.0"},
        {"combo_combined_price", "12.5", "12.5"},
        {"combo_combined_price", "\"12.50\"",
         "orders[1].combo_combined_price: expected a number, got a string", true},
        // Texts: strings or nothing.
        {"id", "\"L-1\"", "L-1"},
        {"id", "null", "null"},
        {"id", "5", "orders[1].id: expected a string, got a number", true},
        {"kitchenNote", "false", "orders[1].kitchenNote: expected a string, got a boolean", true},
        {"promoId", "{}", "orders[1].promoId: expected a string, got an object", true},
        {"menu.name", "[\"x\"]", "orders[1].menu.name: expected a string, got an array", true},
        {"menu.created_at", "\"2024-05-01 10:00:00\"", "2024-05-01 10:00:00"},
        {"modifiers[0].name", "7", "orders[1].modifiers[0].name: expected a string, got a number",
         true},
        // Order metadata: an object becomes compact JSON text, a string is kept.
        {"order_meta", R"({ "order_fee" : { "amount" : 2.5, "tags": [1, "a"] } })",
         R"({"order_fee":{"amount":2.5,"tags":[1,"a"]}})"},
        {"order_meta", "\"as sent\"", "as sent"},
        {"order_meta", "null", "<absent>"},
        {"order_meta", "5", "orders[1].order_meta: expected an object or a string, got a number",
         true},
        {"order_meta", "[]", "orders[1].order_meta: expected an object or a string, got an array",
         true},
        // Text forms of whatever arrives.
        {"discountReason", "15", "15"},
        {"discountReason", "\"Staff\"", "Staff"},
        {"discountReason", "true", "true"},
        {"discountReason", "null", "null"},
        {"voidReason", R"({"code": 2})", R"({"code":2})"},
        {"tag", R"({"tag_name": "Hot"})", R"({"tag_name":"Hot"})"},
        {"tag", std::string(kMissing), "null"},
        // Nested records.
        {"menu", std::string(kMissing),
         "orders[1].menu: expected an object, got no value (the key is missing)", true},
        {"menu", "[]", "orders[1].menu: expected an object, got an array", true},
        {"modifiers", "[]", "[]"},
        {"modifiers", std::string(kMissing),
         "orders[1].modifiers: expected an array, got no value (the key is missing)", true},
        {"modifiers", "null", "orders[1].modifiers: expected an array, got null", true},
        {"modifiers", "{}", "orders[1].modifiers: expected an array, got an object", true},
        {"modifiers", R"([{"price": 1}, 3])",
         "orders[1].modifiers[1]: expected an object, got a number", true},
    };
    for (const KeyCase &c : cases) {
        // Names the row in any failure below, since all rows share the same few check lines.
        SCOPED_TRACE(c.path + " = " + c.value);
        json::object line = minimalLine();
        // Stays empty for kMissing, which makes setAt remove the key. The text "null" parses to a
        // value holding JSON null instead, and the table expects different messages for the two:
        // "got null" against "the key is missing".
        std::optional<json::value> value;
        if (c.value != kMissing)
            value = json::parse(c.value);
        setAt(line, c.path, value);
        if (c.fails) {
            // The result is dropped because only the exception matters. Reaching ADD_FAILURE marks
            // the row as failed but lets the remaining rows run. An exception of another type is
            // not caught here and ends the test.
            try {
                readAsSecondLine(line);
                ADD_FAILURE() << "read without failing";
            } catch (const TicketParseError &error) {
                // The expected side is a std::string, so the characters are compared and not two
                // pointers.
                EXPECT_EQ(error.what(), c.expected);
            }
        } else {
            const std::vector<TicketObject> lines = readAsSecondLine(line);
            // ASSERT leaves the test at once, which keeps lines[1] below from reaching past a
            // vector that is too short.
            ASSERT_EQ(lines.size(), 2u);
            // The record is written out again and the same path looked up, so the check needs no
            // access to individual fields. order_meta given as null ends as "<absent>" because the
            // writer leaves that key out when it is empty.
            EXPECT_EQ(textAt(lines[1].toJson(), c.path), c.expected);
        }
    }
}

// Covers input that is wrong as a whole and the order in which faults are found. In "[{}, 3]" both
// elements are bad, yet the error names orders[0].count: lines are read from the front and the
// first fault ends the reading.
TEST(TicketObjectRead, AnythingButAnArrayOfObjectsIsRefusedAsAWhole)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"x\"", "orders: expected an array, got a string"},
        {"null", "orders: expected an array, got null"},
        {"[{}, 3]", "orders[0].count: expected a number, got no value (the key is missing)"},
        {"[1]", "orders[0]: expected an object, got a number"},
        {"[\"line\"]", "orders[0]: expected an object, got a string"},
    };
    for (const auto &[orders, expected] : cases) {
        SCOPED_TRACE(orders);
        try {
            readTicketLines(json::parse(orders));
            ADD_FAILURE() << "read without failing";
        } catch (const TicketParseError &error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
    // An empty array is a valid update with no lines, not an error.
    EXPECT_TRUE(readTicketLines(json::array()).empty());

    // The parts of the message stay available on their own, and a reader used directly
    // reports paths from its own object.
    json::object line = minimalLine();
    // A price given as text is refused even though "1" looks like a number; required reals take
    // JSON numbers only.
    setAt(line, "modifiers[0].price", json::value("1"));
    try {
        TicketObject::fromJson(line);
        ADD_FAILURE() << "read without failing";
    } catch (const TicketParseError &error) {
        // No "orders[...]" prefix here, because the index is known only to the reader of the whole
        // array. path() and problem() are the two halves that what() joins with a colon.
        EXPECT_EQ(error.path(), "modifiers[0].price");
        EXPECT_EQ(error.problem(), "expected a number, got a string");
    }
}

// A wholesale ticket of thousands of lines is read; an update past the bounds is refused
// before a line of it is read, naming what it holds.
TEST(TicketObjectRead, AnUpdatePastItsBoundsIsRefusedWhole)
{
    // Builds an update in which all lines are alike and carry the same number of add-ons. The
    // parentheses matter: they select the constructor taking a count and a value to repeat, while
    // braces would build an array of just two elements.
    const auto orders = [](std::size_t lines, std::size_t modifiers) {
        json::object line = minimalLine();
        json::array addOns(modifiers, json::object{{"name", "Oat milk"}, {"price", 0.5}});
        line["modifiers"] = std::move(addOns);
        return json::value(json::array(lines, line));
    };
    // Each limit is tried at its last allowed size and one above it: 5000 lines are read and 5001
    // refused, 100 add-ons are read and 101 refused. The messages spell the numbers out, so
    // changing either constant means changing these texts too. In the last row both lines are too
    // long, and the first one is named.
    const struct
    {
        std::size_t lines;
        std::size_t modifiers;
        const char *error; // null: read
    } cases[] = {
        {kMaxTicketLines, 1, nullptr},
        {kMaxTicketLines + 1, 1, "orders: 5001 lines, more than the 5000 allowed"},
        {2, kMaxModifiersPerLine, nullptr},
        {2, kMaxModifiersPerLine + 1, "orders[0].modifiers: 101 add-ons, more than the 100 allowed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines of " + std::to_string(c.modifiers) + " add-ons");
        const json::value update = orders(c.lines, c.modifiers);
        // Accepted sizes are handled first, because the comparison further down must not receive a
        // null error pointer.
        if (!c.error) {
            EXPECT_EQ(readTicketLines(update).size(), c.lines);
            continue;
        }
        try {
            readTicketLines(update);
            ADD_FAILURE() << "read without failing";
        } catch (const TicketParseError &error) {
            // c.error is a plain character pointer; wrapping what() in a std::string makes this a
            // comparison of text and not of addresses.
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

// A parsed value can live in memory owned by a resource that goes away before the record does. The
// record therefore has to hold its own copies of whatever it keeps, including the JSON values
// voidReason and tag.
TEST(TicketObjectRead, KeptValuesOutliveTheBufferTheUpdateWasParsedInto)
{
    // Declared outside the inner block so that it is still there once the parsed value and its
    // memory are gone.
    std::optional<TicketObject> line;
    {
        // Declared before the parsed value and so destroyed after it; the value does not own the
        // resource and must not outlive it.
        json::monotonic_resource resource;
        json::value parsed = json::parse(
            R"({"count": 1, "rateOfDiscount": 0, "tempRate": 1, "modifiers": [],
                "menu": {"sale_price": 1, "cost": 1, "name": "A name long enough to allocate"},
                "voidReason": {"why": "customer changed their mind about it"},
                "tag": {"tag_name": "Spicy and also rather long"}})",
            &resource);
        // A field that went on sharing the buffer's storage would still look right here. It would
        // refer to released memory after the closing brace, which is why the checks come after the
        // block.
        line = TicketObject::fromJson(parsed.as_object());
    }
    EXPECT_EQ(line->voidReason.at("why").as_string(), "customer changed their mind about it");
    EXPECT_EQ(line->tag.at("tag_name").as_string(), "Spicy and also rather long");
    EXPECT_EQ(line->menu.name, "A name long enough to allocate");
}

TEST(TicketObjectRead, SizeNameFallsThroughOnlyWhileNothingIsFound)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"({"size": [], "size_name": "Large"})", "Large"},
        {R"({"size": [{"size_name": "  Large  "}, {"size_name": "Small"}]})", "Large"},
        {R"({"size": {"label": "L"}})", "L"},
        {R"({"size": {"name": "Regular", "label": "R"}})", "Regular"},
        {R"({"size": {"size_name": null, "name": null, "label": null}, "size_name": "M"})", "M"},
        {R"({"size": {}, "size_name": "M"})", "M"},
        {R"({"size": null, "size_name": " XL\u00a0"})", "XL"},
        {R"({"size": "", "size_name": "Large"})", std::nullopt},
        {R"({"size": "   ", "size_name": "Large"})", std::nullopt},
        {R"({"size": {"size_name": ""}, "size_name": "Large"})", std::nullopt},
        {R"({"size": 3})", "3"},
        {R"({"size": 0.5})", "0.5"},
        {R"({"size": [["S"]]})", "[\"S\"]"},
        {R"({"size": true})", "true"},
        {R"({"size_name": 12})", "12"},
        {R"({})", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        // Numbers, booleans and nested arrays are not refused but turned into text: 3 gives "3",
        // and the array inside [["S"]] gives its JSON text.
        EXPECT_EQ(TicketObject::_ticketSizeName(json::parse(text).as_object()), expected);
    }
}

// A null or missing combo_batch_id passes the search on to comboBatch, but an empty text ends it:
// {"combo_batch_id": "", "comboBatch": "B1"} gives no batch. Unlike the size name, the text is not
// trimmed, so " B1 " keeps its blanks.
TEST(TicketObjectRead, ComboBatchComesFromEitherKeyAndAnEmptyTextMeansNone)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"({"combo_batch_id": "B1", "comboBatch": "B2"})", "B1"},
        {R"({"combo_batch_id": "", "comboBatch": "B1"})", std::nullopt},
        {R"({"comboBatch": 7})", "7"},
        {R"({"combo_batch_id": null, "comboBatch": "B2"})", "B2"},
        {R"({"combo_batch_id": " B1 "})", " B1 "},
        {R"({"comboBatch": ""})", std::nullopt},
        {R"({"combo_batch_id": false})", "false"},
        {R"({})", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TicketObject::_comboBatchId(json::parse(text).as_object()), expected);
    }
}

// Unusable input becomes 0 instead of an error. For integers, a JSON number loses its fraction
// toward zero (-2.9 gives -2) and is held to the 64-bit range, so 1e300 gives the maximum. Texts
// are stricter: after trimming, only an optional sign and digits count, so "2.5" and "1e3" give 0,
// and a text too large for the range also gives 0 and not the maximum.
TEST(ModifierRead, LenientConversionsNeverFail)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::pair<std::string, std::int64_t>> integers = {
        {"2", 2},         {"2.9", 2},       {"-2.9", -2},    {"\"2\"", 2},
        {"\" 3 \"", 3},   {"\"+4\"", 4},    {"\"-4\"", -4},  {"\"+-4\"", 0},
        {"\"2.5\"", 0},   {"\"x\"", 0},     {"\"\"", 0},     {"\"1e3\"", 0},
        {"null", 0},      {"true", 0},      {"[1]", 0},      {"\"99999999999999999999\"", 0},
        {"1e300", kMax},  {"-1e300", kMin}, {"1e400", kMax}, {"18446744073709551615", kMax},
        {"-9223372036854775808", kMin},
    };
    for (const auto &[text, expected] : integers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Modifier::_toInt(json::parse(text)), expected);
    }

    // The real conversion takes more texts than the integer one: "1e2" gives 100 here, and
    // "Infinity" is accepted as a value.
    const double kInf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<std::string, double>> reals = {
        {"12.5", 12.5},  {"\"12.5\"", 12.5}, {"\" 7 \"", 7}, {"\"1e2\"", 100},  {"3", 3},
        {"\"abc\"", 0},  {"\"\"", 0},        {"null", 0},    {"true", 0},       {"{}", 0},
        {"\"Infinity\"", kInf},
    };
    for (const auto &[text, expected] : reals) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Modifier::_toDouble(json::parse(text)), expected);
    }
    // Checked apart from the table because NaN is unequal to itself and EXPECT_EQ would fail on
    // it. It has to arrive as a string, since JSON has no NaN literal.
    EXPECT_TRUE(std::isnan(Modifier::_toDouble(json::value("NaN"))));
}

// What decides is whether the first spelling holds something, not whether that is usable:
// free_count "x" converts to 0 and still hides freeCount 5. A check for a nonzero result in the
// reader would break the third and fourth rows.
TEST(ModifierRead, SecondSpellingIsUsedOnlyWhenTheFirstIsMissingOrNull)
{
    struct Case
    {
        // Every text includes a price, because a modifier is not read without one.
        std::string json;
        std::int64_t freeCount;
        double discountRate;
    };
    const std::vector<Case> cases = {
        {R"({"price": 1, "freeCount": 1, "discountRate": 10})", 1, 10},
        {R"({"price": 1, "free_count": null, "freeCount": 1,
             "discount_rate": null, "discountRate": 10})", 1, 10},
        {R"({"price": 1, "free_count": 0, "freeCount": 5,
             "discount_rate": 0, "discountRate": 5})", 0, 0},
        {R"({"price": 1, "free_count": "x", "freeCount": 5,
             "discount_rate": "", "discountRate": 5})", 0, 0},
        {R"({"price": 1})", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const Modifier modifier = Modifier::fromJson(json::parse(c.json).as_object());
        EXPECT_EQ(modifier.freeCount, c.freeCount);
        EXPECT_EQ(modifier.discountRate, c.discountRate);
    }
}

// Starts from a line with its fields filled in but its keys in another order than the writer's, so
// the written order cannot simply be copied from the input. Several values come in a form that
// reading changes, such as a size object, a numeric combo_batch_id and the spellings freeCount and
// discountRate.
TEST(TicketObjectWrite, KeysComeInTheirFixedOrderAndReadBackToTheSameRecord)
{
    const json::object full = json::parse(R"({
        "order_meta": {"order_fee": {"description": "Service", "rate": 5.0}},
        "id": "L-9", "count": 1.5, "voidItem": 0, "voidReason": ["a", 1],
        "kitchenNote": "no salt", "notePrice": 0.75, "rateOfDiscount": 12.5, "tempRate": 7.2,
        "menu": {"id": 3, "category_id": 4, "subcategory_id": 5, "user_id": 42, "name": "Soup",
                 "description": "Daily", "sale_price": 7.2, "photo": "https://img.example/s.png",
                 "color": "#ff0000", "vat_id": "V1", "code": "SP", "askprice": 0, "askqty": 1,
                 "kitchennote": 1, "weight": 0, "discountable": 1, "cost": 2.1, "is_delete": 0,
                 "created_at": "2024-01-01", "updated_at": "2024-02-01", "is_inventory": 0},
        "size": {"size_name": " Bowl "}, "paidcount": 1, "discountReason": 15,
        "combo_name": "Lunch", "combo_batch_id": 17, "tag": {"tag_name": "Hot"},
        "modifiers": [{"id": 1, "quantity": 2, "name": "Bread", "price": 1.25,
                       "freeCount": "1", "discountRate": "10"}],
        "combo_combined_price": 9.99, "store_id": 42, "promoId": "P1", "promo_name": "Soup Day"})")
                                  .as_object();
    const TicketObject line = TicketObject::fromJson(full);
    const json::object written = line.toJson();

    // size and size_name are both written although the input has only size, and order_meta follows
    // id although it was sent first.
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{"id", "order_meta", "count", "voidItem", "voidReason",
                                        "kitchenNote", "notePrice", "rateOfDiscount", "tempRate",
                                        "menu", "size", "size_name", "paidcount", "tag",
                                        "discountReason", "modifiers", "combo_name",
                                        "combo_batch_id", "combo_combined_price", "store_id",
                                        "promoId", "promo_name"}));
    EXPECT_EQ(keysOf(written.at("menu").as_object()),
              (std::vector<std::string>{"id", "category_id", "subcategory_id", "user_id", "name",
                                        "description", "sale_price", "photo", "color", "vat_id",
                                        "code", "askprice", "askqty", "kitchennote", "weight",
                                        "discountable", "cost", "is_delete", "created_at",
                                        "updated_at", "is_inventory"}));
    // The writer uses the underscore spellings, whichever spelling was read.
    EXPECT_EQ(keysOf(written.at("modifiers").as_array().at(0).as_object()),
              (std::vector<std::string>{"id", "quantity", "name", "price", "free_count",
                                        "discount_rate"}));
    // The size object {"size_name": " Bowl "} has been reduced to its trimmed name, written under
    // both keys.
    EXPECT_EQ(written.at("size"), json::value("Bowl"));
    EXPECT_EQ(written.at("size_name"), json::value("Bowl"));
    EXPECT_EQ(written.at("combo_batch_id"), json::value("17"));
    EXPECT_EQ(written.at("discountReason"), json::value("15"));
    // The metadata text decodes back to the object that was sent.
    EXPECT_EQ(json::parse(written.at("order_meta").as_string()), full.at("order_meta"));

    // The written forms differ from what was sent, for instance order_meta is now text, but
    // reading them must give an equal record. A new field has to be handled by the reader, the
    // writer and the comparison for this to keep its meaning.
    EXPECT_EQ(TicketObject::fromJson(written), line);
    // The same round trip through actual JSON text, which also shows that integers and reals keep
    // their kinds when serialized and parsed.
    EXPECT_EQ(TicketObject::fromJson(json::parse(json::serialize(written)).as_object()), line);

    // Empty fields are written as null, except order_meta, which is left out.
    const TicketObject bare = TicketObject::fromJson(minimalLine());
    const json::object bareWritten = bare.toJson();
    // Leaving the key out and writing null both read back as an empty field, which the last
    // comparison of this test confirms.
    EXPECT_FALSE(bareWritten.contains("order_meta"));
    EXPECT_TRUE(bareWritten.at("id").is_null());
    EXPECT_TRUE(bareWritten.at("menu").at("name").is_null());
    EXPECT_TRUE(bareWritten.at("modifiers").at(0).at("quantity").is_null());
    EXPECT_EQ(TicketObject::fromJson(bareWritten), bare);
}

} // namespace
