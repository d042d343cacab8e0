// The reducer: the effects each kind of action asks for, given the values it finds.
#include "state/displayreducer.h"

#include "base/textform.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace json = boost::json;

namespace {

using Effects = std::vector<std::string>;

// Flattens an effect to one short string, so a whole list can be compared at once and a mismatch
// prints as readable text. The string keeps only part of some effects: a weight dialog shows its
// weight but not its price, and a font write shows no overrides, so the rows below don't check
// those.
std::string describe(const DisplayEffect &effect)
{
    return std::visit(
        [](const auto &e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            // std::visit compiles this body once per alternative of the variant. The last `else`
            // takes whatever type is left and reads its `code`, so a new effect without such a
            // member stops the build here until it gets its own branch.
            if constexpr (std::is_same_v<E, effect::Log>)
                return "log " + e.line;
            else if constexpr (std::is_same_v<E, effect::WriteSetting>)
                return "write " + e.key + " " + e.text;
            else if constexpr (std::is_same_v<E, effect::PersistFontConfig>)
                return "persist FONT_CONFIG";
            else if constexpr (std::is_same_v<E, effect::ReloadImages>)
                return e.force ? "images force" : "images";
            else if constexpr (std::is_same_v<E, effect::CloseDialogs>)
                return "close dialogs";
            else if constexpr (std::is_same_v<E, effect::OpenWeightDialog>)
                return "weight dialog " + textform::realText(e.weight);
            else
                return "pairing dialog " + e.code;
        },
        effect);
}

// A store id of 0 leaves the field out: line("a", 42) ends in `"modifiers":[],"store_id":42}`,
// line("a", 0) in `"modifiers":[]}`. The id is pasted in unescaped, so it must hold no quotes or
// backslashes.
std::string line(const char *id, int storeId)
{
    return std::string(R"({"id":")") + id
           + R"(","count":1,"rateOfDiscount":0,"tempRate":2,"menu":{"name":"Tea","sale_price":2,"cost":0},"modifiers":[])"
           + (storeId ? ",\"store_id\":" + std::to_string(storeId) : std::string()) + "}";
}

// The caller puts the commas between several lines; an empty string gives an empty array.
std::string orders(const std::string &lines)
{
    return R"({"orders":[)" + lines + "]}";
}

TEST(ReduceTest, EffectsAskedForByEachKindOfAction)
{
    const struct
    {
        const char *name;
        // Events reduced first, their effects dropped.
        std::vector<std::string> before;
        std::string event;
        Effects effects;
        // Stays last with a default so that rows can leave it out; it applies to the `before`
        // events as well as to the tested one.
        bool weightListener = true;
    } cases[] = {
        {"font stores the overrides", {}, R"({"font":{"itemName":20}})", {"persist FONT_CONFIG"}},
        {"font with nothing usable still stores", {}, R"({"font":{"itemName":"big"}})", {"persist FONT_CONFIG"}},
        {"payment status", {}, R"({"status":"Approved","type":"Card"})", {}},
        {"alert", {}, R"({"alert":"Paper low"})", {}},
        {"image added reloads by force", {}, R"({"image_added":true})", {"images force"}},
        {"first weight", {}, R"({"Weight":1.25,"price":4.5})", {"close dialogs", "weight dialog 1.25"}},
        {"first weight 0 only closes", {}, R"({"Weight":0})", {"close dialogs"}},
        {"same weight again", {R"({"Weight":1.25})"}, R"({"Weight":1.25,"price":9})", {}},
        {"new weight", {R"({"Weight":1.25})"}, R"({"Weight":2})", {"close dialogs", "weight dialog 2.0"}},
        {"weight before the listener is armed", {}, R"({"Weight":1.25})", {}, false},
        {"hosted payment page", {},
         R"({"HOSTED_PAYMENT_QR":{"url":"https://pay.example.com","gateway":"G","currency":"NZD"}})", {}},
        {"hosted payment closed", {}, R"({"HOSTED_PAYMENT_QR_CLOSE":true})", {}},
        {"payment QR", {}, R"({"STRIPE_QR":"abc"})", {}},
        {"payment QR closed", {}, R"({"STRIPE_QR_CLOSE":true})", {}},
        {"clear", {orders(line("a", 42))}, R"({"clear":true})", {}},
        {"orders bind a new store", {}, orders(line("a", 42) + "," + line("b", 7)),
         {"log writing terminal id 42", "write RES_ID 42", "images"}},
        {"orders of the bound store", {orders(line("a", 42))}, orders(line("b", 42)), {}},
        {"orders of another store", {orders(line("a", 42))}, orders(line("b", 43)),
         {"log writing terminal id 43", "write RES_ID 43", "images"}},
        {"orders without a store", {}, orders(line("a", 0)), {}},
        {"empty orders keep the store", {orders(line("a", 42))}, R"({"orders":[]})", {}},
        {"noop", {}, R"({"message":"hello"})", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so no row depends on another, yet shared by all events within the
        // row. That is how "same weight again" finds 1.25 already there and expects no effects.
        DisplayValues values;
        TotalsCalculator totals;
        for (const std::string &event : c.before) {
            DisplayChange change(values, totals, c.weightListener);
            reduce(change, classifyEvent(json::parse(event).as_object()));
        }
        DisplayChange change(values, totals, c.weightListener);
        Effects described;
        for (const DisplayEffect &effect : reduce(change, classifyEvent(json::parse(c.event).as_object())))
            described.push_back(describe(effect));
        // Compares order and count too: for lines of stores 42 and 7, the log, the write of 42 and
        // the image load must come in that sequence, with nothing for 7.
        EXPECT_EQ(described, c.effects);
    }
}

} // namespace
