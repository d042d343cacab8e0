/*
 * Checks the texts, row order, role keys and styles that the builders return for known cart
 * figures. Data runs from ticket lines through TotalsCalculator and readCartFigures into
 * CartFigures, and a builder turns those into a view of texts and styles. FiguresAreReadFresh
 * walks that whole path, while the other tests that need figures start from the ready-made ones in
 * figures(). Font overrides reach a builder through the TextContext, so a test sets them before it
 * constructs the context it checks.
 */
#include "viewmodel/totalspanel.h"

#include "base/config.h"
#include "base/fontoverrides.h"
#include "orders/promosummary.h"
#include "orders/ticketobject.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace viewmodel;

namespace {

class TotalsPanelTest : public ::testing::Test
{
protected:
    // The flavor is set through static calls and outlives a test object, so it is set before each
    // test and reset afterwards.
    void SetUp() override { Config::setAppFlavor(Flavor::ORBA); }
    void TearDown() override { Config::resetForTests(); }

    // Amounts that arrive as finished text (totalSum, tax, quantity) sit beside numbers that the
    // builders still have to format (wholeTotal, itemDiscountTotal).
    static CartFigures figures(OrderAmounts amounts = {}, double itemDiscountTotal = 0)
    {
        CartFigures made;
        made.totalSum = "12.00";
        made.tax = "1.57";
        made.wholeTotal = 12;
        made.itemDiscountTotal = itemDiscountTotal;
        made.totalQuantity = "3";
        made.amounts = std::move(amounts);
        return made;
    }

    // GoogleTest builds a new fixture object for each test, so an override set in one test does
    // not reach the next.
    FontOverrides overrides;
};

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST_F(TotalsPanelTest, RowsShownAndTheirOrder)
{
    struct Case
    {
        std::string name;
        OrderAmounts amounts;
        double itemDiscountTotal;
        Rows rows;
    };
    const Rows base = {{"Sub Total", "$12.00"}, {"Tax (Includes)", "$1.57"}};
    auto with = [&](Rows extra) {
        Rows all = base;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // The three amounts stand in the order discount, surcharge, gratuity. Empty amounts and "0.00"
    // add no row, and a zero item discount adds none either. NaN is not equal to zero, so its row
    // does appear.
    const std::vector<Case> cases = {
        {"only lines", {}, 0, base},
        {"discount", {"5.00", "0.00", "0.00"}, 0, with({{"Discount", "-$5.00"}})},
        {"item discount", {}, 2.5, with({{"Item Discount", "-$2.50"}})},
        {"item discount not a number", {}, std::numeric_limits<double>::quiet_NaN(),
         with({{"Item Discount", "-$NaN"}})},
        {"surcharge and gratuity", {"0.00", "1.50", "2.00"}, 0,
         with({{"Surcharge", "$1.50"}, {"Gratuity", "$2.00"}})},
        {"all of them", {"5.00", "1.50", "2.00"}, 2.5,
         with({{"Discount", "-$5.00"}, {"Item Discount", "-$2.50"}, {"Surcharge", "$1.50"}, {"Gratuity", "$2.00"}})},
        // The stored texts are compared, not their values.
        {"zero written otherwise", {"0.0", "0", "0.00"}, 0,
         with({{"Discount", "-$0.0"}, {"Surcharge", "$0"}})},
    };
    const TextContext context(1920, 1080, overrides);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TotalsBlock block = buildTotalsSummary(figures(c.amounts, c.itemDiscountTotal), context);
        Rows got;
        // Flattening the rows to text pairs lets one comparison check their number, order and
        // wording together.
        for (const TotalsRow &row : block.rows)
            got.emplace_back(row.label.text, row.value.text);
        EXPECT_EQ(got, c.rows);
        EXPECT_EQ(block.total.label.text, "Total");
        // The total stays $12.00 even in the case with a $5.00 discount: the builder shows the
        // total it is given and does not subtract the rows again.
        EXPECT_EQ(block.total.value.text, "$12.00");
    }
}

TEST_F(TotalsPanelTest, RowKeysTonesAndSizes)
{
    // At 1920 by 1080 sizes grow by 1.2, so this 22 is expected below as 26.4.
    overrides.set("subTotalLabel", 22);
    overrides.set("totalValueBold", 100);
    const TotalsBlock block =
        buildTotalsSummary(figures({"5.00", "1.50", "2.00"}, 2.5), TextContext(1920, 1080, overrides));
    // The second row is the tax, which goes by the keys totalLabel and totalValue and has a
    // lighter color. The closing total uses separate keys ending in Bold.
    const std::vector<std::tuple<std::string, std::string, Argb>> expected = {
        {"subTotalLabel", "subTotalValue", 0xFF6B6560},     {"totalLabel", "totalValue", 0xFF9A928B},
        {"discountLabel", "discountValue", 0xFF6B6560},     {"itemDiscountLabel", "itemDiscountValue", 0xFF6B6560},
        {"surchargeLabel", "surchargeValue", 0xFF6B6560},   {"gratuityLabel", "gratuityValue", 0xFF6B6560},
    };
    // Must stop the test on a mismatch, because the loop indexes block.rows by the length of the
    // expected list.
    ASSERT_EQ(block.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &[labelKey, valueKey, color] = expected[i];
        SCOPED_TRACE(labelKey);
        const TotalsRow &row = block.rows[i];
        EXPECT_EQ(row.label.roleKey, labelKey);
        EXPECT_EQ(row.value.roleKey, valueKey);
        EXPECT_EQ(row.label.style.color, color);
        EXPECT_EQ(row.value.style.color, color);
        EXPECT_EQ(row.label.style.weight, 400);
        EXPECT_FALSE(row.label.style.tabular);
        EXPECT_TRUE(row.value.style.tabular);
        // This holds for the first row too: overriding subTotalLabel leaves the size of
        // subTotalValue alone.
        EXPECT_NEAR(*row.value.style.size, 18, 1e-9);
    }
    EXPECT_NEAR(*block.rows[0].label.style.size, 26.4, 1e-9);
    EXPECT_NEAR(*block.rows[1].label.style.size, 18, 1e-9);

    EXPECT_EQ(block.total.label.roleKey, "totalLabelBold");
    EXPECT_EQ(block.total.value.roleKey, "totalValueBold");
    EXPECT_NEAR(*block.total.label.style.size, 21.6, 1e-9);
    // Scaling alone would turn the override of 100 into 120; the expected 40 shows that the size
    // has a ceiling.
    EXPECT_DOUBLE_EQ(*block.total.value.style.size, 40);
    EXPECT_EQ(block.total.value.style.weight, 800);
    EXPECT_TRUE(block.total.value.style.tabular);
    EXPECT_EQ(block.total.value.style.color, tone::dark);
}

TEST_F(TotalsPanelTest, FiguresAreReadFresh)
{
    TicketObject line;
    line.tempRate = 5;
    line.count = 2;
    line.rateOfDiscount = 10;
    std::vector<TicketObject> lines = {line};
    TotalsCalculator totals;
    // Two items at 5 make 10, less 10 percent gives a sum of 9.00 and an item discount of 1. The
    // order discount of 1.00 then brings the whole total to 8.
    const CartFigures first = readCartFigures(totals, lines, {"1.00", "0.00", "0.00"});
    EXPECT_EQ(first.totalSum, "9.00");
    EXPECT_DOUBLE_EQ(first.itemDiscountTotal, 1);
    EXPECT_DOUBLE_EQ(first.wholeTotal, 8);
    EXPECT_EQ(first.totalQuantity, "2");
    EXPECT_EQ(first.amounts.discount, "1.00");

    lines[0].rateOfDiscount = 0;
    // The line was changed in place, so the calculator has to be told before the next read.
    totals.markDirty();
    const CartFigures second = readCartFigures(totals, lines, {});
    EXPECT_EQ(second.totalSum, "10.00");
    EXPECT_DOUBLE_EQ(second.itemDiscountTotal, 0);
    EXPECT_EQ(buildTotalsSummary(second, TextContext(800, 1280, overrides)).rows.size(), 2u);
    // One recomputation for each read, although a read fills several figures.
    EXPECT_EQ(totals.recomputations(), 2);
}

TEST_F(TotalsPanelTest, PromotionLines)
{
    const TextContext context(800, 1280, overrides);
    const PromoBlock none = buildPromoSummary(PromoSummary{}, context);
    EXPECT_FALSE(none.shown);
    EXPECT_TRUE(none.lines.empty());

    PromoSummary summary;
    // The values are saving, item count and set count. The entries are expected back in insertion
    // order, which is why the empty name comes last and not first. A set count is written in front
    // only above 1, so both 1 and 0 leave it out.
    summary.insertOrAssign("Lunch deal", {3.5, 4, 2});
    summary.insertOrAssign("Coffee", {1, 2, 1});
    summary.insertOrAssign("Zero sets", {0.25, 1, 0});
    // 0.125 is exact in binary, a true tie between 0.12 and 0.13, and the expected text rounds it
    // up.
    summary.insertOrAssign("", {0.125, 1, 1});
    const PromoBlock block = buildPromoSummary(summary, context);
    ASSERT_TRUE(block.shown);
    EXPECT_EQ(block.title.text, "APPLIED PROMOTIONS");
    EXPECT_EQ(block.title.roleKey, "promoTitle");
    EXPECT_DOUBLE_EQ(*block.title.style.size, 11);
    EXPECT_DOUBLE_EQ(*block.title.style.letterSpacing, 1.54);
    EXPECT_EQ(block.title.style.weight, 700);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"2\u00D7 Lunch deal (4 items)", "-$3.50"},
        {"Coffee (2 items)", "-$1.00"},
        {"Zero sets (1 items)", "-$0.25"},
        {" (1 items)", "-$0.13"},
    };
    std::vector<std::pair<std::string, std::string>> got;
    for (const PromoLine &line : block.lines)
        got.emplace_back(line.description.text, line.saving.text);
    EXPECT_EQ(got, expected);

    const PromoLine &first = block.lines.front();
    EXPECT_EQ(first.description.roleKey, "promoLine");
    EXPECT_EQ(first.description.style.weight, 400);
    EXPECT_EQ(first.saving.roleKey, "promoSaved");
    EXPECT_EQ(first.saving.style.color, tone::saving);
    EXPECT_EQ(first.saving.style.weight, 700);
    EXPECT_TRUE(first.saving.style.tabular);
}

TEST_F(TotalsPanelTest, SummaryPanelBarAndHeader)
{
    CartFigures cart = figures();
    // Differs from totalSum on purpose of the check: the grand total must follow wholeTotal while
    // the subtotal stays at $12.00.
    cart.wholeTotal = 42.5;
    const CheckoutSummaryView panel = buildCheckoutSummaryPanel(cart);
    EXPECT_EQ(panel.caption.text, "TOTAL TO PAY");
    EXPECT_NEAR(*panel.caption.style.letterSpacing, 2.86, 1e-12);
    EXPECT_EQ(panel.grandTotal.text, "$42.50");
    EXPECT_DOUBLE_EQ(*panel.grandTotal.style.size, 72);
    EXPECT_DOUBLE_EQ(*panel.grandTotal.style.height, 0.95);
    // Equals -0.02 times the size of 72.
    EXPECT_DOUBLE_EQ(*panel.grandTotal.style.letterSpacing, -1.44);
    EXPECT_EQ(panel.items.text, "3 items");
    EXPECT_EQ(panel.subtotal.text, "Subtotal $12.00");
    EXPECT_EQ(panel.tax.text, "Tax $1.57");
    EXPECT_EQ(panel.dot.text, "\u00B7");
    EXPECT_EQ(panel.footer.text, "Please review your order before payment");

    cart.wholeTotal = -2;
    const PortraitSummaryBarView bar = buildPortraitSummaryBar(cart);
    // A negative total carries its sign after the dollar sign, unlike the discount rows, which
    // start with "-$".
    EXPECT_EQ(bar.grandTotal.text, "$-2.00");
    EXPECT_DOUBLE_EQ(*bar.grandTotal.style.size, 34);
    EXPECT_DOUBLE_EQ(*bar.caption.style.size, 12);
    EXPECT_EQ(bar.items.text, "3 items");

    overrides.set("checkoutTitle", 30);
    const CartHeaderView header = buildCartHeader(cart, TextContext(1920, 1080, overrides));
    EXPECT_EQ(header.title.text, "Checkout");
    EXPECT_DOUBLE_EQ(*header.title.style.size, 36);
    EXPECT_EQ(header.items.text, "3 items");
    EXPECT_DOUBLE_EQ(*header.items.style.size, 13); // no role key: not scaled
}

TEST(CartLayoutTest, LandscapeSplitsPortraitStacks)
{
    // A square screen counts as portrait: 1000 by 1000 expects the same layout as 800 by 1280.
    const std::vector<std::tuple<double, double, CartLayout>> cases = {
        {1920, 1080, {true, true, false, 0.38, 0.62}},
        {1280, 800, {true, true, false, 0.38, 0.62}},
        {800, 1280, {false, false, true, 0, 1}},
        {1000, 1000, {false, false, true, 0, 1}},
    };
    for (const auto &[width, height, expected] : cases) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_EQ(cartLayout(width, height), expected);
    }
}

} // namespace
