/*
 * Turns the cart's data into the texts and styles that its panels bind. readCartFigures takes one
 * snapshot from the calculator, and the totals, checkout panel, summary bar and header are built
 * from that snapshot alone, so their figures agree within a build. Text styled through the
 * TextContext has a role key and follows overrides and scaling; text styled straight from ProText
 * has an empty key and a fixed size. Promotions and list entries are built from their own inputs.
 */
#include "viewmodel/totalspanel.h"

#include "viewmodel/moneytext.h"

#include "orders/combos.h"
#include "orders/promosummary.h"
#include "orders/ticketobject.h"

#include <cstddef>

namespace viewmodel {

namespace {

// The amounts are compared with this as text, not as numbers, so only this exact spelling hides a
// row; "0" would show one.
constexpr std::string_view kZero = "0.00";

TotalsRow row(std::string label, std::string value, Argb color, std::string_view labelKey,
              std::string_view valueKey, const TextContext &context)
{
    // Label and value carry separate role keys, so each can be overridden on its own; both start
    // from a base size of 15.
    TotalsRow made{{std::move(label), std::string(labelKey), context.fontStyle(labelKey, 15, color)},
                   {std::move(value), std::string(valueKey), context.fontStyle(valueKey, 15, color)}};
    // fontStyle has no parameter for tabular figures, so they are switched on afterwards, and for
    // the amount only.
    made.value.style.tabular = true;
    return made;
}

std::string itemsText(const CartFigures &figures)
{
    return figures.totalQuantity + " items";
}

} // namespace

CartFigures readCartFigures(TotalsCalculator &totals, const std::vector<TicketObject> &lines,
                            const OrderAmounts &amounts)
{
    CartFigures figures;
    figures.totalSum = totals.getTotalSum(lines, amounts);
    figures.tax = totals.getTax(lines, amounts);
    figures.wholeTotal = totals.wholeTotal(lines, amounts);
    // Takes neither lines nor amounts, so it can only report what the calls above left in the
    // calculator.
    figures.itemDiscountTotal = totals.itemDiscountTotal();
    figures.totalQuantity = TotalsCalculator::getTotalQuantity(lines);
    figures.amounts = amounts;
    return figures;
}

CartLayout cartLayout(double width, double height)
{
    CartLayout layout;
    // Uses the same orientationOf as TextContext, so layout and text agree when both are given the
    // same window size.
    layout.landscape = orientationOf(width, height) == Orientation::Landscape;
    layout.showSummaryPanel = layout.landscape;
    layout.showSummaryBar = !layout.landscape;
    // The two shares must add up to 1: a landscape window 1000 wide is split into 380 and 620, and
    // in portrait the cart view takes it all.
    layout.summaryPanelShare = layout.landscape ? 0.38 : 0;
    layout.cartViewShare = layout.landscape ? 0.62 : 1;
    return layout;
}

TotalsBlock buildTotalsSummary(const CartFigures &figures, const TextContext &context)
{
    const OrderAmounts &amounts = figures.amounts;
    TotalsBlock block;
    block.rows.push_back(row("Sub Total", moneyText(figures.totalSum), tone::rowText, "subTotalLabel",
                             "subTotalValue", context));
    // This row goes by the role keys totalLabel and totalValue. The grand total below has its own
    // keys ending in Bold, so an override for one does not reach the other.
    block.rows.push_back(row("Tax (Includes)", moneyText(figures.tax), tone::caption, "totalLabel", "totalValue", context));
    if (amounts.discount != kZero)
        block.rows.push_back(row("Discount", deductionText(amounts.discount), tone::rowText, "discountLabel",
                                 "discountValue", context));
    // A NaN total is "not 0" and shows, as any broken figure should rather than vanish.
    if (figures.itemDiscountTotal != 0)
        block.rows.push_back(row("Item Discount", deductionText(figures.itemDiscountTotal), tone::rowText,
                                 "itemDiscountLabel", "itemDiscountValue", context));
    if (amounts.surcharge != kZero)
        block.rows.push_back(row("Surcharge", moneyText(amounts.surcharge), tone::rowText, "surchargeLabel",
                                 "surchargeValue", context));
    if (amounts.gratuity != kZero)
        block.rows.push_back(row("Gratuity", moneyText(amounts.gratuity), tone::rowText, "gratuityLabel",
                                 "gratuityValue", context));

    // The total comes from the figures and is not added up from the rows, so a row that is left
    // out does not change it.
    block.total.label = {"Total", "totalLabelBold", context.fontStyle("totalLabelBold", 18, tone::dark, 800)};
    block.total.value = {moneyText(figures.wholeTotal), "totalValueBold",
                         context.fontStyle("totalValueBold", 26, tone::dark, 800)};
    block.total.value.style.tabular = true;
    return block;
}

PromoBlock buildPromoSummary(const PromoSummary &summary, const TextContext &context)
{
    PromoBlock block;
    if (summary.empty())
        return block;
    block.shown = true;
    block.title = {"APPLIED PROMOTIONS", "promoTitle", context.fontStyle("promoTitle", 11, tone::caption, 700)};
    // Equals 0.14 times the base size 11, but is a fixed number: the spacing stays the same when
    // an override or the scale factor changes the title's size.
    block.title.style.letterSpacing = 1.54;
    for (const auto &[name, entry] : summary) {
        std::string text = name + " (" + std::to_string(entry.itemCount) + " items)";
        // The prefix appears from two sets on: setCount 2 and itemCount 6 for "Lunch" give "2×
        // Lunch (6 items)", while one set gives "Lunch (6 items)".
        if (entry.setCount >= 2)
            text = std::to_string(entry.setCount) + "\u00D7 " + text;
        PromoLine line{{std::move(text), "promoLine", context.fontStyle("promoLine", 13, tone::rowText)},
                       {deductionText(entry.totalSavings), "promoSaved",
                        context.fontStyle("promoSaved", 13, tone::saving, 700)}};
        line.saving.style.tabular = true;
        block.lines.push_back(std::move(line));
    }
    return block;
}

CheckoutSummaryView buildCheckoutSummaryPanel(const CartFigures &figures)
{
    const TextStyle figureStyle = ProText::style(tone::figure, 14, 400, true);
    TextStyle grandTotal = ProText::money(72);
    grandTotal.height = 0.95;
    return {
        .caption = {"TOTAL TO PAY", {}, ProText::caption(13, 0.22)},
        .grandTotal = {moneyText(figures.wholeTotal), {}, grandTotal},
        .items = {itemsText(figures), {}, figureStyle},
        .subtotal = {"Subtotal " + moneyText(figures.totalSum), {}, figureStyle},
        .tax = {"Tax " + moneyText(figures.tax), {}, figureStyle},
        .dot = {"\u00B7", {}, ProText::style(tone::metaDot, 14)},
        .footer = {"Please review your order before payment", {}, ProText::style(tone::grey, 13)},
    };
}

PortraitSummaryBarView buildPortraitSummaryBar(const CartFigures &figures)
{
    return {
        .caption = {"TOTAL TO PAY", {}, ProText::caption(12, 0.22)},
        .grandTotal = {moneyText(figures.wholeTotal), {}, ProText::money(34)},
        .items = {itemsText(figures), {}, ProText::style(tone::caption, 12, 500)},
    };
}

CartHeaderView buildCartHeader(const CartFigures &figures, const TextContext &context)
{
    return {
        .title = {"Checkout", "checkoutTitle", context.fontStyle("checkoutTitle", 18, tone::dark, 800)},
        .items = {itemsText(figures), {}, ProText::style(tone::caption, 13, 500)},
    };
}

// `index` must be below lines.size(): the combo header check receives it before at() tests the
// range. The key follows the position, not the line, so removing a line shifts the keys of those
// after it.
CartListEntry buildCartListEntry(const std::vector<TicketObject> &lines, std::size_t index, const TextContext &context)
{
    const bool header = shouldShowComboHeader(lines, static_cast<std::ptrdiff_t>(index));
    return {"order_" + std::to_string(index), buildLineTile(lines.at(index), header, context)};
}

} // namespace viewmodel
