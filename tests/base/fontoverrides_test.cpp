// Font size overrides: merging event values, the stored form, and loading what was stored.
#include "base/fontoverrides.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace json = boost::json;

namespace {

using Items = std::vector<FontOverrides::Item>;

// Fills the table through set() rather than merge(), so the starting tables and expected results
// do not depend on the parsing under test.
FontOverrides make(const Items &items)
{
    FontOverrides overrides;
    for (const auto &[key, size] : items)
        overrides.set(key, size);
    return overrides;
}

// Copies the entries in the table's own order, so comparing two lists checks the order as well as
// the sizes.
Items items(const FontOverrides &overrides)
{
    return Items(overrides.begin(), overrides.end());
}

TEST(FontOverrides, mergeTakesUsableSizesAndKeepsTheRest)
{
    // `taken` counts the values applied, whether the key is new or replaced, and leaves out the
    // skipped ones. White space is trimmed from a size but kept in a key, so " itemQty " stays a
    // key of its own. "1e999" is too large for a double and is skipped like "Infinity".
    const struct
    {
        const char *name;
        Items before;
        const char *sizes;
        Items after;
        int taken;
    } cases[] = {
        {"numbers", {}, R"({"itemName":18,"itemQty":12.5})", {{"itemName", 18}, {"itemQty", 12.5}}, 2},
        {"texts, with white space and exponents", {}, R"({"itemName":"22"," itemQty ":" 16 ","promoLine":"1.3e1"})",
         {{"itemName", 22}, {" itemQty ", 16}, {"promoLine", 13}}, 3},
        {"zero is a size", {}, R"({"itemName":0})", {{"itemName", 0}}, 1},
        {"unparsable keeps the earlier override", {{"itemName", 20}}, R"({"itemName":"big","itemQty":"12"})",
         {{"itemName", 20}, {"itemQty", 12}}, 1},
        {"negative is skipped like unparsable", {{"itemName", 20}}, R"({"itemName":-5,"itemQty":"-1","promoLine":"-0.5"})",
         {{"itemName", 20}}, 0},
        {"non-finite texts are skipped", {}, R"({"itemName":"NaN","itemQty":"Infinity","promoLine":"1e999"})", {}, 0},
        {"other kinds are skipped", {}, R"({"a":true,"b":null,"c":[12],"d":{"size":12},"e":""})", {}, 0},
        {"a later value replaces in place, new keys go last", {{"a", 1}, {"b", 2}}, R"({"c":4,"a":3})",
         {{"a", 3}, {"b", 2}, {"c", 4}}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FontOverrides overrides = make(c.before);
        EXPECT_EQ(overrides.merge(json::parse(c.sizes).as_object()), c.taken);
        EXPECT_EQ(items(overrides), c.after);
    }
}

// A hostile event with very many keys: every role key keeps its place, other keys only up to
// the margin, later values for kept keys still apply, and what is dropped is logged once.
TEST(FontOverrides, keepsEveryRoleKeyAndABoundedNumberOfOthers)
{
    // Static because the message handler must be a plain function pointer, so its lambda cannot
    // capture a local. A static also keeps its content when the test is repeated in one process,
    // hence the clear().
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &line) { lines << line; });

    json::object sizes;
    // The other keys go in first and the role keys last, so the margin is long used up when the
    // first role key arrives. A plain limit on the table's size would lose the role keys here.
    for (int i = 0; i < 1000; ++i)
        sizes.emplace("other" + std::to_string(i), 20);
    for (const std::string_view role : kFontRoleKeys)
        sizes.emplace(role, 14);
    FontOverrides overrides;
    EXPECT_EQ(overrides.merge(sizes), int(FontOverrides::kMaxOtherKeys + kFontRoleKeys.size()));
    EXPECT_EQ(overrides.size(), FontOverrides::kMaxOtherKeys + kFontRoleKeys.size());
    // The base of 0 differs from the sizes 14 and 20 used here, so a key that was dropped shows up
    // as 0.
    for (const std::string_view role : kFontRoleKeys)
        EXPECT_EQ(overrides.font(role, 0), 14) << role;
    // Counting starts at 0, so other0 to other31 are the 32 keys kept and other32 is the first one
    // dropped; 1000 - 32 gives the 968 in the message.
    EXPECT_EQ(overrides.font("other31", 0), 20);
    EXPECT_EQ(overrides.font("other32", 0), 0) << "past the margin";
    // An ASSERT, because the next check reads lines[0]; one line must cover all 968 dropped keys.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toStdString(), "font sizes: 968 keys dropped (the first \"other32\"): no text role uses them "
                                      "and 32 such keys are kept already");

    // Full, the table still takes new values for the keys it keeps.
    EXPECT_EQ(overrides.merge(json::parse(R"({"other5":9,"itemName":30,"other999":9})").as_object()), 2);
    // Of the three keys just merged, other999 was not in the table and found no room, which is why
    // only two were taken.
    EXPECT_EQ(overrides.font("other5", 0), 9);
    EXPECT_EQ(overrides.font("itemName", 0), 30);
    EXPECT_EQ(overrides.size(), FontOverrides::kMaxOtherKeys + kFontRoleKeys.size());

    // What is stored reads back to the same table, within the same bound.
    FontOverrides reloaded;
    const json::value stored = overrides.toStored();
    // The stored table is exactly at the bound, so loading it must not drop a single key.
    reloaded.mergeStored(&stored);
    EXPECT_EQ(reloaded, overrides);
    qInstallMessageHandler(previous);
}

TEST(FontOverrides, storedFormIsTheShortestDecimalTextInOrder)
{
    // Sizes are stored as texts, not as JSON numbers. Whole sizes keep one decimal, as in "18.0",
    // and 0.1 is written as "0.1" rather than with the further digits of its binary value.
    const struct
    {
        Items items;
        const char *stored;
    } cases[] = {
        {{}, "{}"},
        {{{"itemName", 18}}, R"({"itemName":"18.0"})"},
        {{{"itemName", 30.5}}, R"({"itemName":"30.5"})"},
        {{{"itemName", 0}}, R"({"itemName":"0.0"})"},
        {{{"itemName", 0.1}}, R"({"itemName":"0.1"})"},
        {{{"zeta", 12.25}, {"alpha", 100}}, R"({"zeta":"12.25","alpha":"100.0"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const json::object stored = make(c.items).toStored();
        EXPECT_EQ(stored, json::parse(c.stored).as_object());
        // Comparing two JSON objects ignores the order of their members, so the keys are compared
        // separately as lists. The case with "zeta" before "alpha" shows that they keep the order
        // of insertion and are not sorted.
        std::vector<std::string> keys;
        for (const auto &member : stored)
            keys.emplace_back(member.key());
        std::vector<std::string> expectedKeys;
        for (const auto &[key, size] : c.items)
            expectedKeys.push_back(key);
        EXPECT_EQ(keys, expectedKeys);

        FontOverrides reloaded;
        // mergeStored takes a pointer to a json::value, so the object is wrapped in one first.
        const json::value storedValue(stored);
        reloaded.mergeStored(&storedValue);
        EXPECT_EQ(reloaded, make(c.items)) << "reads back as the same table";
    }
}

TEST(FontOverrides, loadsAnObjectOrATextHoldingOneAndIgnoresTheRest)
{
    // In the text cases the JSON value is a string whose content is JSON again, so it has to be
    // parsed a second time; only an object inside it counts. "nothing stored" passes a null
    // pointer, while "null" passes a JSON null, and both leave the table alone.
    const struct
    {
        const char *name;
        const char *stored; // JSON of the stored value; null for nothing stored
        Items after;
    } cases[] = {
        {"nothing stored", nullptr, {{"kept", 9}}},
        {"an object", R"({"itemName":"20","itemQty":14})", {{"kept", 9}, {"itemName", 20}, {"itemQty", 14}}},
        {"a text holding an object", R"("{\"itemName\":20,\"itemQty\":\"14.0\"}")",
         {{"kept", 9}, {"itemName", 20}, {"itemQty", 14}}},
        {"a stored value replaces the same key", R"({"kept":"11"})", {{"kept", 11}}},
        {"unparsable members are skipped", R"({"itemName":"x","itemQty":"12"})", {{"kept", 9}, {"itemQty", 12}}},
        {"a text that is not JSON", R"("{\"itemName\":")", {{"kept", 9}}},
        {"a text holding a list", R"("[{\"itemName\":20}]")", {{"kept", 9}}},
        {"a list", R"([{"itemName":20}])", {{"kept", 9}}},
        {"a number", "20", {{"kept", 9}}},
        {"null", "null", {{"kept", 9}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with an entry of its own tells an ignored value apart from one that empties the
        // table, and shows that loading adds to what is there.
        FontOverrides overrides = make({{"kept", 9}});
        if (c.stored) {
            const json::value stored = json::parse(c.stored);
            overrides.mergeStored(&stored);
        } else {
            overrides.mergeStored(nullptr);
        }
        EXPECT_EQ(items(overrides), c.after);
    }
}

TEST(FontOverrides, fontGivesTheOverrideOrTheBase)
{
    const FontOverrides overrides = make({{"itemName", 24}, {"itemQty", 0}});
    EXPECT_EQ(overrides.font("itemName", 15), 24);
    // An override of 0 is returned as it is and not mistaken for a missing one, which would give
    // the base 12.
    EXPECT_EQ(overrides.font("itemQty", 12), 0);
    EXPECT_EQ(overrides.font("itemAmount", 18), 18);
    EXPECT_EQ(overrides.font("ItemName", 15), 15) << "keys match exactly";
}

} // namespace
