#pragma once
// Cart totals (subtotal, included tax, item discount, amount to pay) kept up to date lazily.

#include "orders/ticketobject.h"

#include <string>
#include <vector>

// Order-level amounts of the last orders update, as texts with two decimals.
struct OrderAmounts
{
    std::string discount = "0.00";
    std::string surcharge = "0.00";
    std::string gratuity = "0.00";

    friend bool operator==(const OrderAmounts &, const OrderAmounts &) = default;
};

// Caches the cart totals until they are marked dirty. It does not own the cart: its owner passes
// the current lines and order-level amounts to every getter and calls markDirty() whenever
// either changes; the cached values are those of the inputs given at the last recomputation.
class TotalsCalculator
{
public:
    void markDirty() { m_totalsDirty = true; }
    bool totalsDirty() const { return m_totalsDirty; }

    // Subtotal of the live lines with two decimals; brings the totals up to date first.
    std::string getTotalSum(const std::vector<TicketObject> &lines, const OrderAmounts &amounts);
    // Tax included in the subtotal (15 % on top of the net price) with two decimals.
    std::string getTax(const std::vector<TicketObject> &lines, const OrderAmounts &amounts);
    // ((subtotal + gratuity) + surcharge) - discount, unrounded.
    double wholeTotal(const std::vector<TicketObject> &lines, const OrderAmounts &amounts);

    // Sum of the line discounts deducted in the subtotal, as of the last recomputation: read it
    // after one of the getters above.
    double itemDiscountTotal() const { return m_itemDiscountTotal; }
    const std::string &cachedTotalSum() const { return m_cachedTotalSum; }
    const std::string &cachedTax() const { return m_cachedTax; }
    double cachedWholeTotal() const { return m_cachedWholeTotal; }

    // Units in the cart (voided lines included, fee lines left out), with no decimals.
    // Not cached.
    static std::string getTotalQuantity(const std::vector<TicketObject> &lines);

    // How many times the totals were recomputed since construction.
    int recomputations() const { return m_recomputations; }

private:
    void _updateCalculations(const std::vector<TicketObject> &lines, const OrderAmounts &amounts);
    // Also rebuilds m_itemDiscountTotal.
    std::string _calculateTotalSum(const std::vector<TicketObject> &lines);
    static std::string _calculateTax(const std::string &totalSum);
    static double _calculateWholeTotal(const std::string &totalSum, const OrderAmounts &amounts);

    bool m_totalsDirty = true;
    std::string m_cachedTotalSum = "0.00";
    std::string m_cachedTax = "0.00";
    double m_cachedWholeTotal = 0;
    double m_itemDiscountTotal = 0;
    int m_recomputations = 0;
};
