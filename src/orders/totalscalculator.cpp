#include "orders/totalscalculator.h"

#include "base/textform.h"

namespace {

// The nearest double to 15 / 115: the share of a tax-inclusive price that is 15 % tax.
constexpr double kIncludedTaxShare = 0.13043478260869565;

// The texts come from two-decimal formatting (non-finite values included), so they always
// parse; anything else counts as 0 rather than poisoning the total.
double amountOf(const std::string &text)
{
    return textform::parseDecimal(text).value_or(0);
}

} // namespace

CartTotals calculateCartTotals(const std::vector<TicketObject> &lines, const OrderAmounts &amounts)
{
    CartTotals totals;
    double sum = 0;
    for (const TicketObject &line : lines) {
        if (line.isVoided())
            continue;
        // The raw rate: neither clamped nor zeroed for fee lines, unlike the tile's discount.
        const double gross = line.tempRate * line.count;
        const double discount = line.rateOfDiscount * gross / 100;
        sum = sum + gross - discount + line.notePrice;
        totals.itemDiscountTotal += discount;
        for (const Modifier &modifier : line.modifiers)
            sum += modifier.netAmount();
    }
    totals.totalSum = textform::formatFixed(sum, 2);
    const double subtotal = amountOf(totals.totalSum);
    totals.tax = textform::formatFixed(subtotal * kIncludedTaxShare, 2);
    totals.wholeTotal =
        ((subtotal + amountOf(amounts.gratuity)) + amountOf(amounts.surcharge)) - amountOf(amounts.discount);
    return totals;
}

const CartTotals &TotalsCalculator::current(const std::vector<TicketObject> &lines, const OrderAmounts &amounts)
{
    if (m_totalsDirty) {
        m_cached = calculateCartTotals(lines, amounts);
        m_totalsDirty = false;
        ++m_recomputations;
    }
    return m_cached;
}

std::string TotalsCalculator::getTotalQuantity(const std::vector<TicketObject> &lines)
{
    double quantity = 0;
    for (const TicketObject &line : lines) {
        if (!line.isAutomaticFee())
            quantity += line.count;
    }
    return textform::formatFixed(quantity, 0);
}
