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

// The cart's figures, all from the lines and the order-level amounts alone.
struct CartTotals
{
    // Subtotal of the live lines with two decimals.
    std::string totalSum = "0.00";
    // Tax included in the subtotal (15 % on top of the net price) with two decimals.
    std::string tax = "0.00";
    // ((subtotal + gratuity) + surcharge) - discount, unrounded.
    double wholeTotal = 0;
    // Sum of the line discounts deducted in the subtotal.
    double itemDiscountTotal = 0;

    friend bool operator==(const CartTotals &, const CartTotals &) = default;
};

CartTotals calculateCartTotals(const std::vector<TicketObject> &lines, const OrderAmounts &amounts);

// Caches the cart totals until they are marked dirty. It does not own the cart: its owner passes
// the current lines and order-level amounts to every getter and calls markDirty() whenever
// either changes; the cached values are those of the inputs given at the last recomputation.
class TotalsCalculator
{
public:
    void markDirty() { m_totalsDirty = true; }
    bool totalsDirty() const { return m_totalsDirty; }

    // The totals of `lines` and `amounts`, recomputed only when dirty.
    const CartTotals &current(const std::vector<TicketObject> &lines, const OrderAmounts &amounts);
    std::string getTotalSum(const std::vector<TicketObject> &lines, const OrderAmounts &amounts)
    {
        return current(lines, amounts).totalSum;
    }
    std::string getTax(const std::vector<TicketObject> &lines, const OrderAmounts &amounts)
    {
        return current(lines, amounts).tax;
    }
    double wholeTotal(const std::vector<TicketObject> &lines, const OrderAmounts &amounts)
    {
        return current(lines, amounts).wholeTotal;
    }

    // As of the last recomputation: read them after one of the getters above.
    double itemDiscountTotal() const { return m_cached.itemDiscountTotal; }
    const std::string &cachedTotalSum() const { return m_cached.totalSum; }
    const std::string &cachedTax() const { return m_cached.tax; }
    double cachedWholeTotal() const { return m_cached.wholeTotal; }

    // Units in the cart (voided lines included, fee lines left out), with no decimals.
    // Not cached.
    static std::string getTotalQuantity(const std::vector<TicketObject> &lines);

    // How many times the totals were recomputed since construction.
    int recomputations() const { return m_recomputations; }

private:
    bool m_totalsDirty = true;
    CartTotals m_cached;
    int m_recomputations = 0;
};
