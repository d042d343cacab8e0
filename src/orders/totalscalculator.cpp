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

std::string TotalsCalculator::getTotalSum(const std::vector<TicketObject> &lines,
                                          const OrderAmounts &amounts)
{
    _updateCalculations(lines, amounts);
    return m_cachedTotalSum;
}

std::string TotalsCalculator::getTax(const std::vector<TicketObject> &lines,
                                     const OrderAmounts &amounts)
{
    _updateCalculations(lines, amounts);
    return m_cachedTax;
}

double TotalsCalculator::wholeTotal(const std::vector<TicketObject> &lines,
                                    const OrderAmounts &amounts)
{
    _updateCalculations(lines, amounts);
    return m_cachedWholeTotal;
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

void TotalsCalculator::_updateCalculations(const std::vector<TicketObject> &lines,
                                           const OrderAmounts &amounts)
{
    if (!m_totalsDirty)
        return;
    m_cachedTotalSum = _calculateTotalSum(lines);
    m_cachedTax = _calculateTax(m_cachedTotalSum);
    m_cachedWholeTotal = _calculateWholeTotal(m_cachedTotalSum, amounts);
    m_totalsDirty = false;
    ++m_recomputations;
}

std::string TotalsCalculator::_calculateTotalSum(const std::vector<TicketObject> &lines)
{
    m_itemDiscountTotal = 0;
    double sum = 0;
    for (const TicketObject &line : lines) {
        if (line.isVoided())
            continue;
        // The raw rate: neither clamped nor zeroed for fee lines, unlike the tile's discount.
        const double gross = line.tempRate * line.count;
        const double discount = line.rateOfDiscount * gross / 100;
        sum = sum + gross - discount + line.notePrice;
        m_itemDiscountTotal += discount;
        for (const Modifier &modifier : line.modifiers)
            sum += modifier.netAmount();
    }
    return textform::formatFixed(sum, 2);
}

std::string TotalsCalculator::_calculateTax(const std::string &totalSum)
{
    return textform::formatFixed(amountOf(totalSum) * kIncludedTaxShare, 2);
}

double TotalsCalculator::_calculateWholeTotal(const std::string &totalSum,
                                              const OrderAmounts &amounts)
{
    return ((amountOf(totalSum) + amountOf(amounts.gratuity)) + amountOf(amounts.surcharge)) -
           amountOf(amounts.discount);
}
