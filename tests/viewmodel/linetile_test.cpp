/*
 * Checks how an order line becomes the display data of a cart tile: initials, photo address,
 * chips, amount column, void marks, fee label and combo header. Most cases fill a TicketObject,
 * run it through buildLineTile with a window size and font overrides, and compare texts, role
 * keys, colours and sizes in the returned view. The small text helpers are called directly, and
 * the last case runs a whole cart through applyComboBatchPrices and then buildCartListEntry. Money
 * texts depend on the app flavor held in Config, which is global state, so cases that show prices
 * need the fixture.
 */
#include "viewmodel/linetile.h"
#include "viewmodel/moneytext.h"
#include "viewmodel/totalspanel.h"

#include "base/config.h"
#include "base/fontoverrides.h"
#include "orders/combos.h"
#include "orders/ticketobject.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace json = boost::json;
using namespace viewmodel;
using Kind = TileChip::Kind;

namespace {

// Marks a line as an automatic fee when stored in orderMeta. The padding around the description is
// deliberate: the fee label must show it trimmed, as "Card fee".
const std::string kFeeMeta = R"({"order_fee":{"description":"  Card fee  "}})";

// Sets the flavor before each test and clears it afterwards, because moneyText takes its currency
// symbol from there. A test may therefore switch flavor halfway without affecting the next one.
// GoogleTest builds a new fixture object per test, so font overrides do not carry over either.
class LineTileTest : public ::testing::Test
{
protected:
    void SetUp() override { Config::setAppFlavor(Flavor::ORBA); }
    void TearDown() override { Config::resetForTests(); }

    // Factor 1 in both orientations, so the sizes below are the base sizes.
    LineTileView portrait(const TicketObject &line, bool header = false) const
    {
        // The context is built on each call, so an override set between two calls shows up in the
        // second tile. Being taller than wide is what makes this one portrait.
        return buildLineTile(line, header, TextContext(800, 1280, overrides));
    }
    LineTileView landscape(const TicketObject &line, bool header = false) const
    {
        return buildLineTile(line, header, TextContext(1600, 1000, overrides));
    }

    // Starts empty for each test and feeds both helpers above. Set a size here before building the
    // tile that should show it; tiles built earlier keep their sizes.
    FontOverrides overrides;
};

// The default price and count give a line worth $4.50, the base amount of the amount cases.
// Everything else stays as TicketObject initialises it, so a case sets just the fields it is
// about.
TicketObject item(std::string name, double tempRate = 4.5, double count = 1)
{
    TicketObject line;
    line.menu.name = std::move(name);
    line.tempRate = tempRate;
    line.count = count;
    return line;
}

// A missing quantity is not the same as 1: with nullopt the chip shows the bare name and no price,
// even when a price is given. Free units and discount rate are left for the caller to set.
Modifier modifier(std::string name, std::optional<std::int64_t> quantity, double price)
{
    Modifier made;
    made.name = std::move(name);
    made.quantity = quantity;
    made.price = price;
    return made;
}

// Pieces that do not start with a plain letter or digit are dropped first. Two or more remaining
// pieces give the first character of the first two, and a single one gives its first two
// characters, so "(special) soup" becomes "SO". If no piece remains, the first two characters of
// the trimmed text are used, as in "#1". Blank text gives "?". Results are in upper case, accented
// letters included.
TEST(LineTileText, Initials)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"chicken burger", "CB"},
        {"Grand Deluxe Meal Deal", "GD"},
        {"latte", "LA"},
        {"7up", "7U"},
        {"(special) soup", "SO"},
        {"#1", "#1"},
        {"x", "X"},
        {"", "?"},
        {" \t\n ", "?"},
        {"  flat   white  ", "FW"},
        {"(a) (b)", "(A"},          // no piece starts with a letter or digit
        {"\u00E9clair", "\u00C9C"},  // characters, not bytes
        {"\u00E9clair tart", "TA"},  // the accented piece is not kept
        {"\U0001F354", "\U0001F354"}, // a surrogate pair is never split
    };
    for (const auto &[name, expected] : cases) {
        // EXPECT failures do not stop the loop, so the trace tells which row of the table failed.
        SCOPED_TRACE(name);
        EXPECT_EQ(_initials(name), expected);
    }
}

// Both formatters drop trailing zeros, the sign of negative zero and any exponent. They differ in
// rounding: percentages stop at two decimals, so 0.999 becomes 1.00 and prints as "1", while the
// quantity keeps "0.999".
TEST(LineTileText, QuantitiesAndPercentages)
{
    const std::vector<std::tuple<double, std::string, std::string>> cases = {
        // number, _fmtQty, _fmtPercent
        {2, "2", "2"},
        {10, "10", "10"},
        {1.5, "1.5", "1.5"},
        {0.25, "0.25", "0.25"},
        {12.5, "12.5", "12.5"},
        {33.333, "33.333", "33.33"},
        {0.999, "0.999", "1"},
        {9.999, "9.999", "10"},
        {12.10, "12.1", "12.1"},
        {0.001, "0.001", "0"},
        {-0.0, "0", "0"},
        {-3, "-3", "-3"},
        {1e20, "100000000000000000000", "100000000000000000000"},
    };
    for (const auto &[number, qty, percent] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(_fmtQty(number), qty);
        EXPECT_EQ(_fmtPercent(number), percent);
    }
}

TEST(LineTileText, PhotoAddressAcceptsOnlyWebAddresses)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://cdn.example.com/a.png", "https://cdn.example.com/a.png"},
        {"  http://cdn.example.com/a b.png ", "http://cdn.example.com/a b.png"},
        {"HTTPS://cdn.example.com/a.png", "HTTPS://cdn.example.com/a.png"},
        {"file:///etc/passwd", ""},
        {"qrc:/images/logo.png", ""},
        {"ftp://cdn.example.com/a.png", ""},
        {"images/a.png", ""},
        {"https://", ""},
        {"https:///a.png", ""},
        {"", ""},
    };
    for (const auto &[photo, expected] : cases) {
        SCOPED_TRACE(photo);
        EXPECT_EQ(photoAddress(photo), expected);
    }
}

// The minus sign has two places: a negative amount carries it after the symbol, "$-1.50", while a
// deduction puts it in front, "-$5.00". An amount that rounds to zero loses its sign. 0.125 is
// exact in binary, so it is a true tie, and it must round away from zero to 0.13 rather than to
// the even 0.12.
TEST_F(LineTileTest, MoneyTexts)
{
    EXPECT_EQ(moneyText(12.5), "$12.50");
    EXPECT_EQ(moneyText(-1.5), "$-1.50");
    EXPECT_EQ(moneyText(-0.001), "$0.00");
    EXPECT_EQ(moneyText(0.125), "$0.13");
    EXPECT_EQ(moneyText(std::string("5.00")), "$5.00");
    EXPECT_EQ(deductionText(5), "-$5.00");
    EXPECT_EQ(deductionText(std::string("2.50")), "-$2.50");
    // The flavor is global, so this switch has to come after the dollar checks. TearDown undoes
    // it.
    Config::setAppFlavor(Flavor::TARNWOOD);
    EXPECT_EQ(moneyText(99), "\u20B999.00");
}

// One row of the chip table: a change to a plain line and the full chip row expected from it.
struct ChipCase
{
    std::string name;
    // Changes a fresh line priced 5 with count 2, so rows cannot influence each other.
    std::function<void(TicketObject &)> setUp;
    // kind, text, role key, in order
    std::vector<std::tuple<Kind, std::string, std::string>> chips;
};

// The expected row fixes the order of the chips as well as their content: size, modifiers, tag,
// kitchen note, promotion, discount reason, rate. A price chip directly follows the chip it
// belongs to. Empty or blank fields leave no chip, except that a nameless modifier still shows its
// quantity.
TEST_F(LineTileTest, ChipRowInOrder)
{
    const std::vector<ChipCase> cases = {
        {"plain line has no chips", [](TicketObject &) {}, {}},
        {"size", [](TicketObject &l) { l.sizeName = "Large"; }, {{Kind::Accent, "Large", "itemSize"}}},
        {"empty size", [](TicketObject &l) { l.sizeName = ""; }, {}},
        {"modifier with quantity and no price",
         [](TicketObject &l) { l.modifiers = {modifier("Cheese", 3, 0)}; },
         {{Kind::Neutral, "Cheese \u00D73", "modifierLine"}}},
        {"modifier with price",
         [](TicketObject &l) { l.modifiers = {modifier("Cheese", 1, 1.5)}; },
         {{Kind::Neutral, "Cheese", "modifierLine"}, {Kind::PriceTag, "$1.50", "modifierPrice"}}},
        {"modifier without quantity counts one and charges nothing",
         [](TicketObject &l) { l.modifiers = {modifier("Cheese", std::nullopt, 1.5)}; },
         {{Kind::Neutral, "Cheese", "modifierLine"}}},
        {"modifier free units and discount",
         [](TicketObject &l) {
             // One of the three units is free, so two are charged at 2 each, and 25 percent off
             // the 4.00 leaves "$3.00". The quantity text still says 3. The second modifier shows
             // that a negative price gets a price chip too; a price of zero does not.
             Modifier m = modifier("Bacon", 3, 2);
             m.freeCount = 1;
             m.discountRate = 25;
             l.modifiers = {m, modifier("Refund", 1, -1.5)};
         },
         {{Kind::Neutral, "Bacon \u00D73", "modifierLine"},
          {Kind::PriceTag, "$3.00", "modifierPrice"},
          {Kind::Neutral, "Refund", "modifierLine"},
          {Kind::PriceTag, "$-1.50", "modifierPrice"}}},
        {"modifier without name", [](TicketObject &l) { l.modifiers = {modifier("", 2, 0)}; },
         {{Kind::Neutral, " \u00D72", "modifierLine"}}},
        {"tag as text shows nothing", [](TicketObject &l) { l.tag = "VIP"; }, {}},
        {"tag object with number", [](TicketObject &l) { l.tag = json::object{{"tag_name", 5}}; },
         {{Kind::Accent, "5", "tagName"}}},
        {"tag object with null name", [](TicketObject &l) { l.tag = json::object{{"tag_name", nullptr}}; }, {}},
        {"tag object without name", [](TicketObject &l) { l.tag = json::object{{"name", "VIP"}}; }, {}},
        {"kitchen note without price", [](TicketObject &l) { l.kitchenNote = "No onions"; },
         {{Kind::Neutral, "No onions", "kitchenNote"}}},
        {"kitchen note with price",
         [](TicketObject &l) {
             l.kitchenNote = "No onions";
             l.notePrice = 1;
         },
         {{Kind::Neutral, "No onions", "kitchenNote"}, {Kind::PriceTag, "$1.00", "kitchenNotePrice"}}},
        {"note price without a note", [](TicketObject &l) {
             // The note's price depends on the note text: without a note, the price chip is
             // dropped as well.
             l.kitchenNote = "";
             l.notePrice = 1;
         }, {}},
        {"discount without reason or promotion", [](TicketObject &l) { l.rateOfDiscount = 10; },
         {{Kind::Accent, "Item discount", "discountReason"}, {Kind::PriceTag, "-10%", "itemDiscount"}}},
        {"discount with reason, trimmed",
         [](TicketObject &l) {
             // The reason is trimmed, tabs included, before "Discount: " is put in front of it.
             l.rateOfDiscount = 12.5;
             l.discountReason = "  Staff \t";
         },
         {{Kind::Accent, "Discount: Staff", "discountReason"}, {Kind::PriceTag, "-12.5%", "itemDiscount"}}},
        {"discount under a promotion names no second saving",
         [](TicketObject &l) {
             // A blank reason counts as none. The generic "Item discount" chip is then left out
             // because the promotion already names the saving, and just the rate follows, rounded
             // from 33.333 to two decimals.
             l.rateOfDiscount = 33.333;
             l.promoName = " Lunch deal ";
             l.discountReason = "   ";
         },
         {{Kind::Accent, "Promo: Lunch deal", "promoName"}, {Kind::PriceTag, "-33.33%", "itemDiscount"}}},
        {"promotion without discount", [](TicketObject &l) { l.promoName = "Lunch deal"; },
         {{Kind::Accent, "Promo: Lunch deal", "promoName"}}},
        {"blank promotion", [](TicketObject &l) { l.promoName = " "; }, {}},
        {"rate above 100 is clamped", [](TicketObject &l) { l.rateOfDiscount = 150; },
         {{Kind::Accent, "Item discount", "discountReason"}, {Kind::PriceTag, "-100%", "itemDiscount"}}},
        {"negative rate is no discount", [](TicketObject &l) { l.rateOfDiscount = -5; }, {}},
        {"automatic fee line shows no discount",
         [](TicketObject &l) {
             // The fee metadata suppresses both the reason and the rate chip, although both fields
             // are filled. The amount column follows the same rule and leaves a fee at full price.
             l.orderMeta = kFeeMeta;
             l.rateOfDiscount = 10;
             l.discountReason = "Staff";
         },
         {}},
        {"everything in order",
         [](TicketObject &l) {
             // A promotion and a written reason are both shown when both are set, promotion first.
             // Cheese costs 2 x 1 = "$2.00", and Onion at price 0 gets no price chip.
             l.rateOfDiscount = 10;
             l.discountReason = "Staff";
             l.promoName = "Lunch deal";
             l.kitchenNote = "Well done";
             l.notePrice = 0.5;
             l.tag = json::object{{"tag_name", "VIP"}};
             l.modifiers = {modifier("Cheese", 2, 1), modifier("Onion", 1, 0)};
             l.sizeName = "Large";
         },
         {{Kind::Accent, "Large", "itemSize"},
          {Kind::Neutral, "Cheese \u00D72", "modifierLine"},
          {Kind::PriceTag, "$2.00", "modifierPrice"},
          {Kind::Neutral, "Onion", "modifierLine"},
          {Kind::Accent, "VIP", "tagName"},
          {Kind::Neutral, "Well done", "kitchenNote"},
          {Kind::PriceTag, "$0.50", "kitchenNotePrice"},
          {Kind::Accent, "Promo: Lunch deal", "promoName"},
          {Kind::Accent, "Discount: Staff", "discountReason"},
          {Kind::PriceTag, "-10%", "itemDiscount"}}},
    };
    for (const ChipCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The count of 2 is there on purpose: chip prices are not multiplied by it, so a modifier
        // at 1.5 still reads "$1.50".
        TicketObject line = item("Burger", 5, 2);
        c.setUp(line);
        const LineTileView tile = portrait(line);
        std::vector<std::tuple<Kind, std::string, std::string>> got;
        for (const TileChip &chip : tile.chips)
            got.emplace_back(chip.kind, chip.label.text, chip.label.roleKey);
        // Comparing the whole vector catches missing, extra and reordered chips at once.
        EXPECT_EQ(got, c.chips);
    }
}

// Covers one chip of each kind, since the kind decides fill, text colour and weight. The font size
// comes from the chip's role key instead.
TEST_F(LineTileTest, ChipTonesAndSizes)
{
    TicketObject line = item("Burger");
    line.sizeName = "Large";
    line.kitchenNote = "No onions";
    line.notePrice = 1;
    // Has to be set before the tile is built, as sizes are worked out during the build.
    overrides.set("kitchenNote", 20);
    const LineTileView tile = portrait(line);
    // ASSERT rather than EXPECT, because indexing a shorter vector below would be undefined
    // behaviour.
    ASSERT_EQ(tile.chips.size(), 3u);

    const TileChip &size = tile.chips[0];
    EXPECT_EQ(size.fill, tone::accentFill);
    EXPECT_EQ(size.label.style.color, tone::accentText);
    EXPECT_EQ(size.label.style.weight, 500);
    EXPECT_DOUBLE_EQ(*size.label.style.size, 12);

    const TileChip &note = tile.chips[1];
    EXPECT_EQ(note.fill, tone::neutralFill);
    EXPECT_EQ(note.label.style.color, tone::neutralText);
    EXPECT_DOUBLE_EQ(*note.label.style.size, 20); // only its own key is overridden

    const TileChip &price = tile.chips[2];
    EXPECT_EQ(price.fill, 0u);
    EXPECT_EQ(price.label.style.color, tone::grey);
    EXPECT_EQ(price.label.style.weight, 400);
    EXPECT_TRUE(price.label.style.tabular);
    // The note price has its own key, kitchenNotePrice, so it stays at 12 while the note beside it
    // grows to 20.
    EXPECT_DOUBLE_EQ(*price.label.style.size, 12);
}

// One row of the amount table, applied to a Latte at $4.50 with count 1.
struct AmountCase
{
    std::string name;
    std::function<void(TicketObject &)> setUp;
    LineTileView::AmountKind kind;
    std::string amount;
    // nullopt means the tile has no second line at all, which is not the same as an empty one.
    std::optional<std::string> detail;
    // True when the second line is the price before discount; false when it is a "3 × $4.50"
    // breakdown or absent.
    bool struck;
};

// The second line has one use at a time: a discount puts the old price there, otherwise a count
// other than 1 puts the breakdown there. Voided lines show a close mark in place of the amount,
// and combo lines without a promotion of their own show nothing, since the combo header carries
// the price.
TEST_F(LineTileTest, AmountColumn)
{
    using AK = LineTileView::AmountKind;
    const std::vector<AmountCase> cases = {
        {"one unit", [](TicketObject &) {}, AK::Amount, "$4.50", std::nullopt, false},
        {"three units", [](TicketObject &l) { l.count = 3; }, AK::Amount, "$13.50", "3 \u00D7 $4.50", false},
        {"fractional count", [](TicketObject &l) { l.count = 1.5; }, AK::Amount, "$6.75", "1.5 \u00D7 $4.50", false},
        {"discounted",
         [](TicketObject &l) {
             // 5 x 2 makes 10.00, and 10 percent off leaves 9.00. The struck "$10.00" takes the
             // place of the breakdown that a count of 2 would otherwise show.
             l.tempRate = 5;
             l.count = 2;
             l.rateOfDiscount = 10;
         },
         AK::Amount, "$9.00", "$10.00", true},
        {"discounted single unit", [](TicketObject &l) { l.rateOfDiscount = 50; }, AK::Amount, "$2.25", "$4.50", true},
        {"fee line is not reduced",
         [](TicketObject &l) {
             l.orderMeta = kFeeMeta;
             l.rateOfDiscount = 10;
         },
         AK::Amount, "$4.50", std::nullopt, false},
        {"refund line keeps the symbol first", [](TicketObject &l) { l.tempRate = -2; }, AK::Amount, "$-2.00",
         std::nullopt, false},
        {"voided", [](TicketObject &l) {
             // The count of 3 shows that voiding removes the breakdown as well as the amount. Only
             // the value 1 voids a line; the next row has a flag of 2 and keeps its price.
             l.voidItem = 1;
             l.count = 3;
         }, AK::CloseMark, "", std::nullopt, false},
        {"void flag other than 1", [](TicketObject &l) { l.voidItem = 2; }, AK::Amount, "$4.50", std::nullopt, false},
        {"combo line without promotion", [](TicketObject &l) { l.comboBatchId = "B1"; }, AK::None, "", std::nullopt,
         false},
        {"combo line with its own promotion",
         [](TicketObject &l) {
             l.comboBatchId = "B1";
             l.promoName = "Meal deal";
         },
         AK::Amount, "$4.50", std::nullopt, false},
        {"combo line with blank promotion",
         [](TicketObject &l) {
             // Blanks do not count as a promotion, so the amount stays hidden as for any other
             // combo line.
             l.comboBatchId = "B1";
             l.promoName = "  ";
         },
         AK::None, "", std::nullopt, false},
        {"empty batch id", [](TicketObject &l) { l.comboBatchId = ""; }, AK::Amount, "$4.50", std::nullopt, false},
    };
    for (const AmountCase &c : cases) {
        SCOPED_TRACE(c.name);
        TicketObject line = item("Latte");
        c.setUp(line);
        const LineTileView tile = portrait(line);
        EXPECT_EQ(tile.amountKind, c.kind);
        EXPECT_EQ(tile.amount.text, c.amount);
        // Turns an absent label into nullopt, so that presence and text are compared in one step.
        EXPECT_EQ(tile.amountDetail ? std::optional(tile.amountDetail->text) : std::nullopt, c.detail);
        EXPECT_EQ(tile.amountDetailStruck, c.struck);
    }
}

// The reason is a JSON value, not always text. Null and the empty string give no label, but 0 and
// false are printed as "0" and "false", so a plain truthiness check would be wrong here.
TEST_F(LineTileTest, VoidedLineMarksAndReason)
{
    const std::vector<std::pair<json::value, std::optional<std::string>>> cases = {
        {json::value("Customer changed mind"), "Customer changed mind"},
        {json::value(nullptr), std::nullopt},
        {json::value(""), std::nullopt},
        {json::value(0), "0"},
        {json::value(false), "false"},
    };
    for (const auto &[reason, expected] : cases) {
        SCOPED_TRACE(json::serialize(reason));
        TicketObject line = item("Latte");
        line.voidItem = 1;
        line.voidReason = reason;
        // Gives the line exactly one chip, to show that voiding keeps the chip row.
        line.sizeName = "Large";
        const LineTileView tile = portrait(line);
        EXPECT_TRUE(tile.voided);
        EXPECT_EQ(tile.chips.size(), 1u); // chips stay
        EXPECT_EQ(tile.voidReason ? std::optional(tile.voidReason->text) : std::nullopt, expected);
        if (tile.voidReason) {
            EXPECT_EQ(tile.voidReason->roleKey, "voidReason");
            EXPECT_EQ(tile.voidReason->style.color, tone::grey);
        }
    }
    // A reason alone does not void a line, and it is not shown unless the line is voided.
    TicketObject live = item("Latte");
    live.voidReason = "Customer changed mind";
    EXPECT_FALSE(portrait(live).voided);
    EXPECT_FALSE(portrait(live).voidReason);
}

// Base sizes differ by orientation, and letter spacing is a share of the final size: 18 gives
// -0.18 for the name, and 22 gives -0.44 for the amount.
TEST_F(LineTileTest, SizesFollowOrientationAndOverrides)
{
    TicketObject line = item("Latte", 5, 2);
    // The discount is needed for the grey second line, whose size is checked further down.
    line.rateOfDiscount = 10;
    const LineTileView tall = portrait(line);
    const LineTileView wide = landscape(line);
    EXPECT_EQ(tall.orientation, Orientation::Portrait);
    EXPECT_EQ(wide.orientation, Orientation::Landscape);
    EXPECT_DOUBLE_EQ(*tall.name.style.size, 15);
    EXPECT_DOUBLE_EQ(*wide.name.style.size, 18);
    EXPECT_DOUBLE_EQ(*tall.quantity.style.size, 12);
    EXPECT_DOUBLE_EQ(*wide.quantity.style.size, 13);
    EXPECT_DOUBLE_EQ(*tall.amount.style.size, 15);
    EXPECT_DOUBLE_EQ(*wide.amount.style.size, 18);
    EXPECT_DOUBLE_EQ(*wide.name.style.letterSpacing, -0.18);
    EXPECT_EQ(wide.name.style.weight, 700);
    EXPECT_EQ(wide.quantity.text, "\u00D72");
    EXPECT_EQ(wide.quantity.style.color, tone::quantityText);

    // An amount override moves only the amounts; the grey line under them keeps 12.
    overrides.set("itemAmount", 22);
    const LineTileView overridden = landscape(line);
    EXPECT_DOUBLE_EQ(*overridden.amount.style.size, 22);
    EXPECT_NEAR(*overridden.amount.style.letterSpacing, -0.44, 1e-12);
    EXPECT_TRUE(overridden.amount.style.tabular);
    EXPECT_EQ(overridden.amount.style.weight, 800);
    EXPECT_DOUBLE_EQ(*overridden.name.style.size, 18);
    ASSERT_TRUE(overridden.amountDetail);
    EXPECT_DOUBLE_EQ(*overridden.amountDetail->style.size, 12);
    // The second line has no role key, in keeping with its size staying at 12 when itemAmount
    // changes.
    EXPECT_TRUE(overridden.amountDetail->roleKey.empty());

    // The grey line is scaled by the window all the same: 12 x 1.2 on 1920 x 1080.
    const LineTileView big = buildLineTile(line, false, TextContext(1920, 1080, overrides));
    EXPECT_NEAR(*big.amountDetail->style.size, 14.4, 1e-9);
    // An override is a base size too, so the window factor applies to it: 22 x 1.2 = 26.4.
    EXPECT_DOUBLE_EQ(*big.amount.style.size, 26.4);
}

// Uses a window with factor 1.2 first, because at factor 1 a fixed initials size could not be told
// from a scaled one.
TEST_F(LineTileTest, Thumbnail)
{
    TicketObject line = item("chicken burger");
    LineTileView tile = buildLineTile(line, false, TextContext(1920, 1080, overrides));
    EXPECT_FALSE(tile.showPhoto);
    EXPECT_EQ(tile.initials.text, "CB");
    EXPECT_DOUBLE_EQ(*tile.initials.style.size, 16); // fixed, never scaled
    EXPECT_EQ(tile.initials.style.weight, 800);

    line.menu.photo = "https://cdn.example.com/burger.png";
    tile = portrait(line);
    EXPECT_TRUE(tile.showPhoto);
    EXPECT_EQ(tile.photoUrl, "https://cdn.example.com/burger.png");

    // A photo text that is not a web address still counts as a photo, but its URL is empty. Code
    // that draws the tile must therefore not take showPhoto as proof of a usable address.
    line.menu.photo = "burger.png";
    tile = portrait(line);
    EXPECT_TRUE(tile.showPhoto);
    EXPECT_EQ(tile.photoUrl, "");

    line.menu.photo = "";
    // The name is optional. Without it the tile gets "?" as initials and an empty name text.
    line.menu.name.reset();
    tile = portrait(line);
    EXPECT_FALSE(tile.showPhoto);
    EXPECT_EQ(tile.initials.text, "?");
    EXPECT_EQ(tile.name.text, "");
}

// The info button depends on a description that is not blank, found under order_fee in the
// metadata. An order_fee without one, or a line with no metadata, gives no button. The line name
// goes into the tooltip and dialog title; an empty name leaves "About " with its trailing space.
TEST_F(LineTileTest, FeeInfoLabel)
{
    TicketObject fee = item("Card surcharge");
    fee.orderMeta = kFeeMeta;
    FeeInfoLabelView label = portrait(fee).feeLabel;
    EXPECT_TRUE(label.showInfoButton);
    EXPECT_EQ(label.tooltip, "About Card surcharge");
    EXPECT_EQ(label.dialogTitle, "Card surcharge");
    EXPECT_EQ(label.dialogText, "Card fee");
    EXPECT_EQ(label.closeLabel, "Close");

    fee.orderMeta = R"({"order_fee":{}})";
    EXPECT_FALSE(portrait(fee).feeLabel.showInfoButton);
    EXPECT_FALSE(portrait(item("Latte")).feeLabel.showInfoButton);
    EXPECT_FALSE(feeInfoLabel("Latte", " \t ").showInfoButton);
    EXPECT_EQ(feeInfoLabel("", "Card fee").tooltip, "About ");
}

// Runs a cart of four lines in which the middle two share batch B1, with a plain line on each side
// to show that the header stays within the batch.
TEST_F(LineTileTest, CartListWithComboHeader)
{
    std::vector<TicketObject> lines = {item("Soup", 3, 1), item("Burger", 8, 1), item("Fries", 3, 2), item("Tea", 2, 1)};
    for (std::size_t i = 1; i <= 2; ++i) {
        lines[i].comboBatchId = "B1";
        lines[i].comboName = "Meal";
    }
    // Fries come to 3 x 2 = 6, halved to 3; with the Burger at 8 the header must read "$11.00".
    lines[2].rateOfDiscount = 50;
    // Must run before the entries are built and after the batch fields and the discount are set,
    // so that the header price covers the final state of the lines.
    applyComboBatchPrices(lines);

    // Set before the context is created, so that the header price is built at 20.
    overrides.set("comboPrice", 20);
    const TextContext context(800, 1280, overrides);
    std::vector<CartListEntry> entries;
    for (std::size_t index = 0; index < lines.size(); ++index)
        entries.push_back(buildCartListEntry(lines, index, context));
    ASSERT_EQ(entries.size(), 4u);
    std::vector<std::string> keys;
    for (const CartListEntry &entry : entries)
        keys.push_back(entry.key);
    // Keys come from the position in the list, counted from zero, and not from the batch, so combo
    // lines are numbered like the rest.
    EXPECT_EQ(keys, (std::vector<std::string>{"order_0", "order_1", "order_2", "order_3"}));

    EXPECT_FALSE(entries[0].tile.comboHeader);
    // The header belongs to the first line of the batch only. ASSERT guards the dereference that
    // follows.
    ASSERT_TRUE(entries[1].tile.comboHeader);
    const ComboHeaderView &header = *entries[1].tile.comboHeader;
    EXPECT_EQ(header.name.text, "Meal");
    EXPECT_EQ(header.name.roleKey, "comboName");
    EXPECT_DOUBLE_EQ(*header.name.style.size, 15);
    EXPECT_EQ(header.pill.text, "Combo");
    EXPECT_TRUE(header.pill.roleKey.empty());
    EXPECT_EQ(header.price.text, "$11.00");
    EXPECT_EQ(header.price.roleKey, "comboPrice");
    EXPECT_DOUBLE_EQ(*header.price.style.size, 20);
    EXPECT_EQ(header.price.style.weight, 700);
    EXPECT_EQ(entries[1].tile.amountKind, LineTileView::AmountKind::None);
    EXPECT_FALSE(entries[2].tile.comboHeader);
    EXPECT_EQ(entries[2].tile.amountKind, LineTileView::AmountKind::None);
    EXPECT_EQ(entries[3].tile.amountKind, LineTileView::AmountKind::Amount);
}

} // namespace
