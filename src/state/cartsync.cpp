/*
 * Replaces the display's cart with a new set of lines and binds the display to the store of the
 * first one. Batch pricing and the promotion summary work on the lines while this function still
 * owns them; then the old cart is cleared and the lines are moved in.
 */
#include "state/cartsync.h"

#include "orders/combos.h"
#include "orders/promosummary.h"
#include "state/displayreducer.h"

std::string getStoreId(const TicketObject &line)
{
    if (line.storeId)
        return std::to_string(*line.storeId);
    if (line.menu.userId)
        return std::to_string(*line.menu.userId);
    return {};
}

void fireSync(DisplayChange &change, std::vector<TicketObject> lines)
{
    DisplayFields &f = change.fields;
    if (lines.empty()) {
        change.clearCart();
        f.amounts = OrderAmounts{};
        leavePaymentForEmptyCart(f);
        change.markTotalsDirty();
        return;
    }

    // Copied out as text here, because the lines are moved away before the id is compared.
    const std::string storeId = getStoreId(lines.front());
    applyComboBatchPrices(lines);
    f.promoSummary = calculatePromoSummary(lines);
    change.clearCart();
    change.appendCart(std::move(lines));

    // A first line that names no store keeps the current binding, and a repeated id asks for no
    // effects.
    if (!storeId.empty() && storeId != f.currentStoreId) {
        f.currentStoreId = storeId;
        change.ask(effect::Log{"writing terminal id " + storeId});
        change.ask(effect::WriteSetting{"RES_ID", storeId});
        change.ask(effect::ReloadImages{false});
    }
}
