#pragma once
// The cart mode's panels: layout, checkout summary, totals rows, applied promotions and the
// tiles of the cart list.

#include "viewmodel/linetile.h"
#include "viewmodel/textstyle.h"

#include "orders/totalscalculator.h"

#include <string>
#include <vector>

class PromoSummary;
struct TicketObject;

namespace viewmodel {

// The cart figures of one build.
struct CartFigures
{
    std::string totalSum = "0.00";
    std::string tax = "0.00";
    double wholeTotal = 0;
    double itemDiscountTotal = 0;
    std::string totalQuantity = "0";
    OrderAmounts amounts;
};

// Reads the figures through the calculator, recomputing them first when they are out of date;
// the item discount total is read after the getters so it is the fresh one.
CartFigures readCartFigures(TotalsCalculator &totals, const std::vector<TicketObject> &lines,
                            const OrderAmounts &amounts);

// Landscape: the checkout summary panel and the cart view side by side; portrait: the cart view
// alone, with the summary bar on top.
struct CartLayout
{
    bool landscape = false;
    bool showSummaryPanel = false;
    bool showSummaryBar = false;
    // Shares of the window width; the summary panel's share is 0 in portrait.
    double summaryPanelShare = 0;
    double cartViewShare = 1;

    friend bool operator==(const CartLayout &, const CartLayout &) = default;
};

CartLayout cartLayout(double width, double height);

struct TotalsRow
{
    StyledText label;
    StyledText value;

    friend bool operator==(const TotalsRow &, const TotalsRow &) = default;
};

struct TotalsBlock
{
    // The conditional rows above the rule, in order; rows whose condition fails are left out.
    std::vector<TotalsRow> rows;
    TotalsRow total;
};

// Sub Total and Tax always; Discount, Item Discount, Surcharge and Gratuity only when not zero.
TotalsBlock buildTotalsSummary(const CartFigures &figures, const TextContext &context);

struct PromoLine
{
    StyledText description;
    StyledText saving;

    friend bool operator==(const PromoLine &, const PromoLine &) = default;
};

struct PromoBlock
{
    // False for an empty summary: no heading and no lines.
    bool shown = false;
    StyledText title;
    std::vector<PromoLine> lines;
};

PromoBlock buildPromoSummary(const PromoSummary &summary, const TextContext &context);

// Texts of the landscape checkout summary panel and of the portrait summary bar; fixed sizes,
// neither overridden nor scaled.
struct CheckoutSummaryView
{
    StyledText caption;
    StyledText grandTotal;
    StyledText items;
    StyledText subtotal;
    StyledText tax;
    StyledText dot;
    StyledText footer;
};

struct PortraitSummaryBarView
{
    StyledText caption;
    StyledText grandTotal;
    StyledText items;
};

// The landscape cart view's header: the overridable title and the item count.
struct CartHeaderView
{
    StyledText title;
    StyledText items;
};

CheckoutSummaryView buildCheckoutSummaryPanel(const CartFigures &figures);
PortraitSummaryBarView buildPortraitSummaryBar(const CartFigures &figures);
CartHeaderView buildCartHeader(const CartFigures &figures, const TextContext &context);

struct CartListEntry
{
    // "order_" followed by the index.
    std::string key;
    LineTileView tile;
};

// The entry of line `index` of `lines` (its combo header depends on the line before it).
CartListEntry buildCartListEntry(const std::vector<TicketObject> &lines, std::size_t index, const TextContext &context);

} // namespace viewmodel
