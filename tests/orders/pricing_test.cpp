/*
 * Pins down the money arithmetic of order lines: what one line shows, what its modifiers add, what
 * a combo batch costs, what a promotion saves and what the whole order comes to. Small builders
 * wrap one another to make tickets, and most tests run a table of such tickets through one
 * function and compare exact or nearly exact figures. Batch prices are written back into the list,
 * promotion summaries are returned, and a TotalsCalculator keeps its results until it is marked
 * dirty. The last test takes a JSON cart through all of these in turn, so batch prices must be
 * applied before they are checked.
 */
#include "orders/combos.h"
#include "orders/promosummary.h"
#include "orders/ticketobject.h"
#include "orders/totalscalculator.h"

#include "base/textform.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Metadata that turns a line into a fee. The object under "order_fee" is what counts; the
// description may be absent, as the metadata cases below show.
const std::string kFeeMeta = R"({"order_fee":{"description":"Card fee"}})";

// Builds a line from its unit price, count and discount in percent: line(5, 2, 10) has a gross
// amount of 10 and a discount of 1. Everything else keeps the defaults of TicketObject, so a test
// sets just what it is about.
TicketObject line(double tempRate, double count, double rateOfDiscount = 0)
{
    TicketObject ticket;
    ticket.tempRate = tempRate;
    ticket.count = count;
    ticket.rateOfDiscount = rateOfDiscount;
    return ticket;
}

// Takes its ticket by value, as the builders after it do, so calls can be nested and a ticket
// passed by name stays unchanged.
TicketObject voided(TicketObject ticket)
{
    ticket.voidItem = 1;
    return ticket;
}

TicketObject fee(TicketObject ticket)
{
    ticket.orderMeta = kFeeMeta;
    return ticket;
}

// Sets both fields on each call: leaving out the name clears one set earlier, it does not keep it.
TicketObject inBatch(TicketObject ticket, std::optional<std::string> batch,
                     std::optional<std::string> comboName = std::nullopt)
{
    ticket.comboBatchId = std::move(batch);
    ticket.comboName = std::move(comboName);
    return ticket;
}

TicketObject inPromo(TicketObject ticket, std::string promoId,
                     std::optional<std::string> promoName = std::nullopt)
{
    ticket.promoId = std::move(promoId);
    ticket.promoName = std::move(promoName);
    return ticket;
}

// The quantity is optional so that a modifier without one can be told from one ordered zero times;
// both are charged as 0. The discount rate is a percentage, like that of a line.
Modifier modifier(std::optional<std::int64_t> quantity, std::int64_t freeCount, double price,
                  double discountRate = 0)
{
    Modifier result;
    result.quantity = quantity;
    result.freeCount = freeCount;
    result.price = price;
    result.discountRate = discountRate;
    return result;
}

TEST(LineAmounts, TileDiscountIsClampedAndZeroForFeesWhileTheRawRateIsKept)
{
    struct Case
    {
        const char *name;
        TicketObject ticket;
        double rate;
        double amount;
        double total;
    };
    // These are the figures a line displays, not what the totals deduct. line(10, 1, 150) shows a
    // discount of 10 and a total of 0 here, yet the Totals cases expect a subtotal of -5.00 from
    // the same line; the fee line shows no discount but has 2 deducted there.
    const std::vector<Case> cases = {
        {"plain", line(5, 2, 10), 10, 1, 9},
        {"rate 150 shows as 100", line(10, 1, 150), 100, 10, 0},
        {"negative rate shows as 0", line(10, 1, -5), 0, 0, 10},
        {"fee line shows no discount", fee(line(20, 1, 10)), 0, 0, 20},
        {"fractional count", line(4, 0.5, 50), 50, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ticket.discountRate(), c.rate);
        EXPECT_DOUBLE_EQ(c.ticket.discountAmount(), c.amount);
        EXPECT_DOUBLE_EQ(c.ticket.discountedTotal(), c.total);
    }
}

TEST(LineAmounts, FeeIsAnOrderFeeObjectInTheDecodedMetadata)
{
    // Each row holds the metadata, whether it marks a fee, and the description expected. The whole
    // text must parse as an object whose "order_fee" is itself an object, so the string "5%", an
    // outer array and trailing text all fail. A description that is a number becomes text, and
    // trimming covers the no-break and ideographic spaces. Those two are escapes inside a raw
    // string, so it is the JSON decoder that turns them into characters.
    const std::vector<std::tuple<std::optional<std::string>, bool, std::string>> cases = {
        {R"({"order_fee":{"description":"  Service fee 10% "}})", true, "Service fee 10%"},
        {R"( {"other": 1, "order_fee": {}} )", true, ""},
        {R"({"order_fee":{"description":null}})", true, ""},
        {R"({"order_fee":{"description":5}})", true, "5"},
        {R"({"order_fee":{"description":"\u3000Fee\u00a0"}})", true, "Fee"},
        {R"({"order_fee":"5%"})", false, ""},
        {R"({"order_fee":null})", false, ""},
        {R"({"fee":{}})", false, ""},
        {R"([{"order_fee":{}}])", false, ""},
        {R"({"order_fee":{"description":"x"}} trailing)", false, ""},
        {"not json", false, ""},
        {"", false, ""},
        {std::nullopt, false, ""},
    };
    for (const auto &[meta, isFee, description] : cases) {
        SCOPED_TRACE(meta.value_or("<nothing>"));
        TicketObject ticket;
        ticket.orderMeta = meta;
        EXPECT_EQ(ticket.isAutomaticFee(), isFee);
        EXPECT_EQ(ticket.feeDescription(), description);
    }
}

TEST(ModifierAmounts, ChargedCountAndNetAmountAtTheirBounds)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case
    {
        const char *name;
        Modifier modifier;
        std::int64_t charged;
        double net;
    };
    // Charged is the quantity less the free ones, never below 0, with a negative free count taken
    // as 0. The first row charges 3 - 1 = 2, and 2 x 2 at half price is 2. A finite rate is held
    // to 0 to 100, while an infinite or NaN rate means no discount, not a full one. A price that
    // is not finite adds 0, but a negative price goes through. With the extreme counts, a plain
    // kMax - kMin would overflow the 64-bit integer.
    const std::vector<Case> cases = {
        {"one free, half off", modifier(3, 1, 2, 50), 2, 2},
        {"more free than ordered", modifier(3, 5, 2), 0, 0},
        {"no quantity", modifier(std::nullopt, 0, 2), 0, 0},
        {"zero quantity", modifier(0, 0, 2), 0, 0},
        {"negative quantity", modifier(-2, 0, 2), 0, 0},
        {"negative free count", modifier(3, -1, 2), 3, 6},
        {"rate above 100", modifier(2, 0, 2, 120), 2, 0},
        {"negative rate", modifier(2, 0, 2, -5), 2, 4},
        {"rate not a number", modifier(2, 0, 2, kNaN), 2, 4},
        {"infinite rate", modifier(2, 0, 2, kInf), 2, 4},
        {"infinite price", modifier(2, 0, kInf, 10), 2, 0},
        {"price not a number", modifier(2, 0, kNaN), 2, 0},
        {"extreme counts", modifier(kMax, kMin, 0), kMax, 0},
        {"negative price", modifier(1, 0, -1.5), 1, -1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.modifier.chargedCount(), c.charged);
        EXPECT_DOUBLE_EQ(c.modifier.netAmount(), c.net);
    }
}

TEST(ComboBatchPrices, EveryLineOfABatchGetsTheBatchPrice)
{
    std::vector<TicketObject> lines = {
        inBatch(line(10, 2, 10), "B1"),
        inBatch(line(5, 1, 0), "B1"),
        [] {
            // Starts with a price already set, so the test can tell a line that is left alone from
            // one that is reset to 0.
            TicketObject own = line(3, 1);
            own.comboCombinedPrice = 99;
            return own;
        }(),
        inBatch(line(4, 1, 25), "B2"),
        inBatch(voided(line(1, 2, 0)), "B3"),
        inBatch(line(2, 1, 0), "B3"),
    };
    // Changes the list in place, and each batch gets its sum on all of its lines, not just the
    // first.
    applyComboBatchPrices(lines);
    EXPECT_DOUBLE_EQ(lines[0].comboCombinedPrice, 23); // 20 - 2, plus 5
    EXPECT_DOUBLE_EQ(lines[1].comboCombinedPrice, 23);
    EXPECT_EQ(lines[2].comboCombinedPrice, 99);          // no batch: as read
    EXPECT_DOUBLE_EQ(lines[3].comboCombinedPrice, 3);   // alone: its own discounted amount
    EXPECT_DOUBLE_EQ(lines[4].comboCombinedPrice, 4);   // a voided line still counts
    EXPECT_DOUBLE_EQ(lines[5].comboCombinedPrice, 4);
}

TEST(ComboBatchPrices, SumsEachBatchInListOrderLikeTheLineByLineRule)
{
    // Interleaved batches with amounts whose sum depends on the order of addition; the result
    // must be bit for bit what summing the whole list for each line gives.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> price(0.01, 1e6);
    // The drawn values may differ between standard libraries even with a fixed seed. That does no
    // harm, because the expected prices are worked out from the same lines.
    std::uniform_int_distribution<int> batch(0, 6);
    std::vector<TicketObject> lines;
    for (int i = 0; i < 300; ++i) {
        const int b = batch(random);
        // A draw of 0 stands for a line without a batch, so such lines are mixed in among the six
        // batches.
        const auto id = b == 0 ? std::nullopt : std::optional<std::string>("B" + std::to_string(b));
        lines.push_back(inBatch(line(price(random), b + 0.5, b * 7.5), id));
    }
    // Copied before the prices are applied, so lines without a batch keep the value they should
    // still have afterwards.
    std::vector<TicketObject> expected = lines;
    for (TicketObject &target : expected) {
        if (!target.comboBatchId)
            continue;
        double sum = 0;
        for (const TicketObject &member : lines) {
            if (member.comboBatchId == target.comboBatchId) {
                // The order of these operations is part of the expectation. Taking the discount as
                // rate * g / 100, or multiplying by 1 - rate / 100, can round differently in the
                // last bit, and the comparison below allows no tolerance.
                const double g = member.tempRate * member.count;
                sum += g - member.rateOfDiscount * (g / 100);
            }
        }
        target.comboCombinedPrice = sum;
    }
    applyComboBatchPrices(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].comboCombinedPrice, expected[i].comboCombinedPrice) << "line " << i;
}

TEST(ComboHeader, OpensAGroupOnANamedBatchThatDiffersFromThePreviousLine)
{
    const std::vector<TicketObject> lines = {
        inBatch(line(1, 1), "B1", "X"),       // 0: first line
        inBatch(line(1, 1), "B1"),            // 1: same batch, no name
        inBatch(line(1, 1), "B2", "Y"),       // 2: new batch
        inBatch(line(1, 1), "B2", "Y"),       // 3: same batch again
        line(1, 1),                           // 4: no batch
        inBatch(line(1, 1), "B2", "Y"),       // 5: batch after a line without one
        inBatch(line(1, 1), " B2", "Y"),      // 6: differs untrimmed
        inBatch(line(1, 1), "B3", "  "),      // 7: blank name
        inBatch(line(1, 1), "  ", "Z"),       // 8: blank batch
    };
    const std::vector<bool> expected = {true, false, true, false, false, true, true, false, false};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shouldShowComboHeader(lines, static_cast<std::ptrdiff_t>(i)), expected[i]);
    }
    // The index is signed, and one outside the list, on either side, gives no header instead of
    // being an error.
    EXPECT_FALSE(shouldShowComboHeader(lines, -1));
    EXPECT_FALSE(shouldShowComboHeader(lines, static_cast<std::ptrdiff_t>(lines.size())));
    EXPECT_FALSE(shouldShowComboHeader({}, 0));
    EXPECT_FALSE(shouldShowComboHeader({inBatch(line(1, 1), "B1", "")}, 0));
}

TEST(PromoSummaryTest, GroupsByPromotionAndSetsUnderTheLastName)
{
    const std::vector<TicketObject> lines = {
        inPromo(inBatch(line(10, 1, 10), "B1"), "P1", "Old name"),
        line(50, 1, 50), // no promotion: never listed
        inPromo(inBatch(line(10, 1, 10), "B2"), "P1", "Two for one"),
        inPromo(line(4, 2, 50), "P2"),
        inPromo(voided(line(6, 1, 50)), "P2"),
        inPromo(fee(line(20, 1, 10)), "P1", "Two for one"),
        inPromo(line(8, 1, 25), "P3", "Two for one"), // same name as P1: replaces it in place
    };
    // P1 saves 1 + 1 + 2 = 4 under its last name, then P3 with the same name puts its own 8 x 25 %
    // = 2 in that place; the two are not added. P2 saves 4 + 3 = 7, and its two lines without a
    // batch make one set between them.
    const PromoSummary summary = calculatePromoSummary(lines);

    ASSERT_EQ(summary.size(), 2u);
    auto item = summary.begin();
    EXPECT_EQ(item->first, "Two for one");
    EXPECT_EQ(item->second, (PromoEntry{2, 1, 1}));
    ++item;
    EXPECT_EQ(item->first, "");
    EXPECT_EQ(item->second, (PromoEntry{7, 2, 1}));
    EXPECT_EQ(summary.find("Old name"), nullptr);

    // Without the later promotion of the same name, P1 shows: two batches and the line without
    // one make three sets; voided and fee lines count like any other.
    const PromoSummary first = calculatePromoSummary({lines.begin(), lines.end() - 1});
    ASSERT_NE(first.find("Two for one"), nullptr);
    // The fee line adds 20 x 10 % = 2, so savings come from the raw rate, although the same line
    // displays no discount.
    EXPECT_EQ(*first.find("Two for one"), (PromoEntry{1 + 1 + 2, 3, 3}));

    // Comparing the text also fixes the order of promotions and of the members in each entry.
    // Boost.JSON writes doubles with an exponent, hence 2E0, while the counts are plain integers.
    EXPECT_EQ(json::serialize(summary.toJson()),
              R"({"Two for one":{"totalSavings":2E0,"itemCount":1,"setCount":1},)"
              R"("":{"totalSavings":7E0,"itemCount":2,"setCount":1}})");
    EXPECT_TRUE(calculatePromoSummary({line(1, 1, 10)}).empty());
}

TEST(PromoSummaryTest, SavingsAreAddedSetBySet)
{
    // In list order 1e16 + 1 - 1e16 loses the 1; set by set (batch X first, then the line
    // without a batch) it is kept.
    const std::vector<TicketObject> lines = {
        inPromo(inBatch(line(1e16, 1, 100), "X"), "P"),
        inPromo(line(1, 1, 100), "P"),
        inPromo(inBatch(line(1e16, 1, -100), "X"), "P"),
    };
    // Neighbouring doubles are 2 apart at 1e16, so adding 1 there changes nothing. Set X comes to
    // 1e16 - 1e16 = 0 first, and the 1 then survives. The rate of -100 has to count unclamped for
    // the two to cancel.
    const PromoSummary summary = calculatePromoSummary(lines);
    ASSERT_NE(summary.find(""), nullptr);
    EXPECT_EQ(summary.find("")->totalSavings, 1);
    EXPECT_EQ(summary.find("")->setCount, 2);
}

// NaN is unequal even to itself, so an expected NaN needs a test of its own; infinities and
// ordinary numbers can be compared directly.
void expectSameReal(double actual, double expected)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_DOUBLE_EQ(actual, expected);
}

TEST(Totals, SubtotalTaxWholeTotalAndItemCount)
{
    struct Case
    {
        const char *name;
        std::vector<TicketObject> lines;
        OrderAmounts amounts;
        std::string subtotal;
        std::string tax;
        double itemDiscount;
        double whole;
        std::string quantity;
    };
    // voidItem is a number, not a flag: a line with 2 is still charged in full, unlike one with 1.
    TicketObject voidItem2 = line(3, 1);
    voidItem2.voidItem = 2;
    TicketObject withExtras = line(4, 1, 0);
    withExtras.notePrice = 0.5;
    // The first modifier adds 2 charged x 2 at half price = 2, the second has an infinite price
    // and adds 0. With the note this makes 4 + 0.5 + 2 = 6.50.
    withExtras.modifiers = {modifier(3, 1, 2, 50), modifier(1, 0, kInf)};
    // Prices include the tax, which is 15/115 of the subtotal: 10.00 holds 1.30. Order amounts
    // change the whole total alone, as in 10 + 0.50 + 1.00 - 2.00 = 9.5 against a subtotal of
    // 10.00. A voided line adds neither price nor discount but still counts as an item; a fee line
    // does the reverse.
    const std::vector<Case> cases = {
        {"empty cart", {}, {}, "0.00", "0.00", 0, 0, "0"},
        {"10.00 with order amounts", {line(10, 1)}, {"2.00", "0.50", "1.00"}, "10.00", "1.30", 0,
         9.5, "1"},
        {"voided line counts only as items",
         {line(10, 1, 10), voided(line(100, 1, 50))}, {}, "9.00", "1.17", 1, 9, "2"},
        {"only voidItem 1 voids", {voidItem2}, {}, "3.00", "0.39", 0, 3, "1"},
        {"fee line deducts its raw discount and is no item", {line(10, 1), fee(line(20, 1, 10))},
         {}, "28.00", "3.65", 2, 28, "1"},
        {"rate 150 deducts 150 %", {line(10, 1, 150)}, {}, "-5.00", "-0.65", 15, -5, "1"},
        {"note price and modifiers", {withExtras}, {}, "6.50", "0.85", 0, 6.5, "1"},
        {"counts 1 and 2", {line(1, 1), line(1, 2)}, {}, "3.00", "0.39", 0, 3, "3"},
        {"counts 0.5 and 1 round away from zero", {line(2, 0.5), line(1, 1)}, {}, "2.00", "0.26", 0,
         2, "2"},
        // 0 % of an infinite gross amount is not a number, and so is everything after it.
        {"non-finite amounts pass through", {line(1e308, 10)}, {}, "NaN", "NaN", kNaN, kNaN, "10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new calculator, since one used before would answer with the cached
        // totals of the previous case.
        TotalsCalculator totals;
        EXPECT_EQ(totals.getTotalSum(c.lines, c.amounts), c.subtotal);
        EXPECT_EQ(totals.getTax(c.lines, c.amounts), c.tax);
        // This getter takes no lines and just reports the last computation, so it has to come
        // after a call that was given them.
        expectSameReal(totals.itemDiscountTotal(), c.itemDiscount);
        expectSameReal(totals.wholeTotal(c.lines, c.amounts), c.whole);
        EXPECT_EQ(TotalsCalculator::getTotalQuantity(c.lines), c.quantity);
    }
}

TEST(Totals, RecomputedOnlyOncePerChange)
{
    TotalsCalculator totals;
    // A new calculator is dirty, yet the cached getters return zeros without computing anything,
    // which is why the count further down is 1.
    EXPECT_TRUE(totals.totalsDirty());
    EXPECT_EQ(totals.cachedTotalSum(), "0.00");
    EXPECT_EQ(totals.cachedTax(), "0.00");
    EXPECT_EQ(totals.cachedWholeTotal(), 0);
    EXPECT_EQ(totals.itemDiscountTotal(), 0);

    std::vector<TicketObject> lines = {line(10, 1, 10)};
    OrderAmounts amounts;
    // Nine calls through three different getters share one computation, so whichever comes first
    // fills the results for the others.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        EXPECT_EQ(totals.getTotalSum(lines, amounts), "9.00");
        EXPECT_EQ(totals.getTax(lines, amounts), "1.17");
        EXPECT_EQ(totals.wholeTotal(lines, amounts), 9);
    }
    EXPECT_EQ(totals.recomputations(), 1);
    EXPECT_FALSE(totals.totalsDirty());

    // Changes that the owner has not reported leave the cached totals as they were.
    lines.push_back(line(5, 1));
    amounts.gratuity = "1.00";
    EXPECT_EQ(totals.getTotalSum(lines, amounts), "9.00");
    EXPECT_EQ(totals.recomputations(), 1);

    // Marking twice before the next read costs one recomputation, not two: the mark is a state,
    // not a count.
    totals.markDirty();
    totals.markDirty();
    // The whole total is asked for first this time, and it too refreshes everything: 9 + 5 gives
    // the subtotal of 14.00, and the gratuity of 1.00 makes 15.
    EXPECT_EQ(totals.wholeTotal(lines, amounts), 15);
    EXPECT_EQ(totals.getTotalSum(lines, amounts), "14.00");
    EXPECT_EQ(totals.recomputations(), 2);
}

// Reads in binary so that no line ending is translated. A file that cannot be opened gives no text
// and no error here; the failure shows when the JSON parser throws on it.
std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(Totals, LunchCartEndToEnd)
{
    const json::value update = json::parse(readFile(CD_TEST_DATA_DIR "/cart_lunch.json"));
    std::vector<TicketObject> lines = readTicketLines(update.at("orders"));
    // Stops the test if the count is wrong, because the checks below index fixed positions in the
    // list.
    ASSERT_EQ(lines.size(), 8u);
    applyComboBatchPrices(lines);
    // The values are matched by position: discount, surcharge, gratuity. All three are text, so a
    // swap would still compile.
    const OrderAmounts amounts{textform::textForm(update.at("discount")),
                               textform::textForm(update.at("surcharge")),
                               textform::textForm(update.at("gratuity"))};

    // Live lines, gross - discount + note price + modifier net amounts:
    //   flat white 4.5 x 2 = 9, oat milk 2 x 0.8 = 1.6, extra shot 1 of 1 free = 0  -> 10.60
    //   burger 12 - 10 %  -> 10.80, fries 3.5 - 10 % -> 3.15, lemonade 2.5          -> 16.45
    //   cheesecake voided                                                            ->  0
    //   salad 9 + note 0.5 + avocado 2 at 50 % off                                   -> 10.50
    //   service fee 1.85                                                             ->  1.85
    //   pale ale 8 x 2 = 16 - 25 %                                                   -> 12.00
    // Subtotal 51.40; tax 51.40 x 15/115 = 6.704 -> 6.70; item discounts 1.2 + 0.35 + 4 = 5.55;
    // whole total ((51.40 + 1.00) + 0.50) - 2.00 = 50.90.
    // Items: 2 + 1 + 1 + 1 + 1 (voided still counts) + 1 + 2 = 9; the fee line is no item.
    TotalsCalculator totals;
    EXPECT_EQ(totals.getTotalSum(lines, amounts), "51.40");
    EXPECT_EQ(totals.getTax(lines, amounts), "6.70");
    // The avocado's 50 % off is missing from this sum: discounts on modifiers lower the subtotal
    // but are not item discounts. The voided cheesecake adds nothing either.
    EXPECT_DOUBLE_EQ(totals.itemDiscountTotal(), 5.55);
    EXPECT_DOUBLE_EQ(totals.wholeTotal(lines, amounts), 50.9);
    EXPECT_EQ(TotalsCalculator::getTotalQuantity(lines), "9");

    // Burger meal batch CB-1 (the lemonade names it through "comboBatch"): 10.80 + 3.15 + 2.50.
    for (std::size_t i : {1u, 2u, 3u})
        EXPECT_DOUBLE_EQ(lines[i].comboCombinedPrice, 16.45) << "line " << i;
    // The flat white belongs to no batch, so it keeps the price it was read with.
    EXPECT_EQ(lines[0].comboCombinedPrice, 0);
    // The burger opens the group, and the fries and lemonade follow in the same batch, so they get
    // no header of their own.
    const std::vector<bool> headers = {false, true, false, false, false, false, false, false};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(shouldShowComboHeader(lines, static_cast<std::ptrdiff_t>(i)), headers[i]) << i;

    // Meal Deal: 1.20 + 0.35 + 0 saved over three lines of one batch; Happy Hour: 4.00.
    const PromoSummary summary = calculatePromoSummary(lines);
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary.begin()->first, "Meal Deal");
    // Compared with a tolerance because 1.2 and 0.35 have no exact binary form, so their sum may
    // miss 1.55 in the last bits.
    EXPECT_DOUBLE_EQ(summary.begin()->second.totalSavings, 1.55);
    EXPECT_EQ(summary.begin()->second.itemCount, 3);
    EXPECT_EQ(summary.begin()->second.setCount, 1);
    EXPECT_EQ((summary.begin() + 1)->first, "Happy Hour");
    EXPECT_EQ((summary.begin() + 1)->second, (PromoEntry{4, 1, 1}));

    EXPECT_TRUE(lines[6].isAutomaticFee());
    EXPECT_EQ(lines[6].feeDescription(), "Service fee 5%");
    EXPECT_EQ(lines[0].sizeName, "Regular");
    EXPECT_EQ(lines[3].sizeName, "330 ml");
    EXPECT_EQ(lines[5].sizeName, "Large");

    // Every line, its combo price included, survives writing and reading back.
    for (const TicketObject &ticket : lines)
        EXPECT_EQ(TicketObject::fromJson(ticket.toJson()), ticket);
}

} // namespace
