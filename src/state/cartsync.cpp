#include "state/cartsync.h"

#include "state/displaystate.h"
#include "base/settingsstore.h"
#include "orders/combos.h"
#include "orders/promosummary.h"

#include <QDebug>

#include <stdexcept>

std::string getStoreId(const TicketObject &line)
{
    if (line.storeId)
        return std::to_string(*line.storeId);
    if (line.menu.userId)
        return std::to_string(*line.menu.userId);
    return {};
}

void fireSync(DisplayState &state, const boost::json::value &orders)
{
    if (orders.is_null() || (orders.is_array() && orders.get_array().empty())) {
        state.update([](DisplayChange &change) {
            change.clearCart();
            change.fields.amounts = OrderAmounts{};
            change.fields.paymentStatusText.reset();
            change.fields.showPaymentScreen = false;
            change.fields.paymentType.clear();
            change.markTotalsDirty();
        });
        return;
    }
    if (!orders.is_array())
        throw std::invalid_argument("orders: expected a list, got " + std::string(boost::json::to_string(orders.kind())));

    // Reading every line first: one bad line rejects the update before anything changed.
    std::vector<TicketObject> lines = readTicketLines(orders);

    const std::string storeId = getStoreId(lines.front());
    const bool newStore = !storeId.empty() && storeId != state.fields().currentStoreId;
    applyComboBatchPrices(lines);
    PromoSummary promos = calculatePromoSummary(lines);

    state.update([&](DisplayChange &change) {
        if (newStore)
            change.fields.currentStoreId = storeId;
        change.clearCart();
        change.appendCart(std::move(lines));
        change.markTotalsDirty();
        change.fields.promoSummary = std::move(promos);
    });

    if (newStore) {
        qInfo().noquote() << "writing terminal id " + QString::fromStdString(storeId);
        const DisplayState::Services &services = state.services();
        if (services.storage)
            services.storage->write("RES_ID", boost::json::string(storeId));
        if (services.images)
            services.images->getImages(false);
    }
}
