/*
 * Builds a JSON snapshot of the display state through its const accessors. The totals are fetched
 * once up front, so the sum, tax, whole total and item discount come from the same calculation.
 * Several texts pass through textOrNull, while the amounts, pairing code and connection status are
 * written as they stand.
 */
#include "state/displaystatejson.h"

#include "state/displaystate.h"

#include <boost/json/array.hpp>

namespace json = boost::json;

namespace {

// Merges "not set" and "set to empty" into null, so a reader of the output cannot tell them apart.
json::value textOrNull(const std::string &text)
{
    return text.empty() ? json::value(nullptr) : json::value(text);
}

} // namespace

json::object displayStateToJson(const DisplayState &state)
{
    const DisplayFields &f = state.fields();
    const CartTotals &totals = state.totals();

    json::array lines;
    lines.reserve(state.cartLines().size());
    for (const TicketObject &line : state.cartLines())
        lines.emplace_back(line.toJson());

    json::object out;
    out["cartLines"] = std::move(lines);
    out["discount"] = f.amounts.discount;
    out["surcharge"] = f.amounts.surcharge;
    out["gratuity"] = f.amounts.gratuity;
    out["itemDiscountTotal"] = totals.itemDiscountTotal;
    out["promoSummary"] = f.promoSummary.toJson();
    out["cachedTotalSum"] = totals.totalSum;
    out["cachedTax"] = totals.tax;
    out["cachedWholeTotal"] = totals.wholeTotal;
    // Counted from the cart lines on this call, not taken from the cached totals.
    out["totalQuantity"] = state.getTotalQuantity();
    out["showPaymentScreen"] = f.showPaymentScreen;
    out["paymentType"] = textOrNull(f.paymentType);
    // This field is optional, so the difference survives: an empty status is written as "" and
    // only an absent one as null.
    out["paymentStatusText"] = f.paymentStatusText ? json::value(*f.paymentStatusText) : json::value(nullptr);
    out["paymentMessage"] = textOrNull(f.paymentMessage);
    out["qrData"] = textOrNull(f.qrData);
    out["hostedPaymentUrl"] = textOrNull(f.hostedPaymentUrl);
    out["hostedPaymentGateway"] = textOrNull(f.hostedPaymentGateway);
    out["hostedPaymentCurrency"] = textOrNull(f.hostedPaymentCurrency);
    out["pairingCode"] = f.pairingCode;
    out["currentStoreId"] = textOrNull(f.currentStoreId);
    out["connectionStatus"] = f.connectionStatus;
    out["currentWeight"] = state.currentWeight();
    out["weightPrice"] = f.weightPrice;
    out["showLogo"] = f.showLogo;
    // Without overrides this stays an empty object, not null.
    json::object fonts;
    for (const auto &[key, size] : f.fontOverrides)
        fonts[key] = size;
    out["fontOverrides"] = std::move(fonts);
    out["shopLogoUrl"] = textOrNull(f.shopLogoUrl);
    out["appliedImageStoreId"] = textOrNull(f.appliedImageStoreId);
    return out;
}
