#include "state/customerdisplayevent.h"

#include "state/displaystate.h"
#include "base/textform.h"
#include "state/cartsync.h"

#include <array>
#include <string>

namespace json = boost::json;

namespace {

std::string requireText(const json::object &payload, std::string_view key, std::string_view action)
{
    const json::value *value = payload.if_contains(key);
    if (!value || !value->is_string())
        throw ActionError(std::string(action) + "." + std::string(key) + ": expected a string, got "
                          + std::string(value ? json::to_string(value->kind()) : "nothing"));
    return std::string(value->get_string());
}

std::string textOf(const json::object &payload, std::string_view key)
{
    const json::value *value = payload.if_contains(key);
    return value ? textform::textForm(*value) : std::string();
}

double numberOf(const json::object &payload, std::string_view key)
{
    const json::value *value = payload.if_contains(key);
    return value && value->is_number() ? value->to_number<double>() : 0.0;
}

void closePaymentScreen(DisplayFields &f)
{
    f.showPaymentScreen = false;
    f.paymentType.clear();
    f.hostedPaymentUrl.clear();
    f.hostedPaymentGateway.clear();
    f.hostedPaymentCurrency.clear();
}

void applyOrdersUpdate(DisplayState &state, const DisplayAction &action)
{
    const json::object &p = action.payload;
    // Both branches are lvalues, so the list is passed on, not copied.
    static const json::value noOrders;
    const json::value *orders = p.if_contains("orders");
    fireSync(state, orders ? *orders : noOrders);

    state.update([&](DisplayChange &change) {
        DisplayFields &f = change.fields;
        if (action.clearsPaymentState) {
            f.paymentStatusText.reset();
            f.paymentMessage.clear();
            f.paymentType.clear();
            f.showPaymentScreen = false;
        }
        const std::array<std::pair<std::string_view, std::string *>, 3> amounts{{
            {"discount", &f.amounts.discount},
            {"surcharge", &f.amounts.surcharge},
            {"gratuity", &f.amounts.gratuity},
        }};
        for (const auto &[key, field] : amounts) {
            const json::value *value = p.if_contains(key);
            if (value && !value->is_null())
                *field = textform::formatFixed(parseAmount(value), 2);
        }
        change.markTotalsDirty();
    });
}

} // namespace

void applyDisplayAction(DisplayState &state, const DisplayAction &action)
{
    const json::object &p = action.payload;
    switch (action.type) {
    case DisplayActionType::font: {
        const json::value *font = p.if_contains("font");
        if (!font || !font->is_object())
            throw ActionError("font: expected an object");
        state.update([&](DisplayChange &change) { change.fields.fontOverrides.merge(font->get_object()); });
        state._persistFontConfig();
        return;
    }
    case DisplayActionType::paymentStatus: {
        // Both texts are checked before anything changes, so a bad event leaves no trace.
        const std::string status = requireText(p, "status", "paymentStatus");
        const std::string type = requireText(p, "type", "paymentStatus");
        const std::string message = textOf(p, "message");
        state.update([&](DisplayChange &change) {
            DisplayFields &f = change.fields;
            f.paymentMessage = message;
            f.paymentStatusText = status;
            f.showPaymentScreen = true;
            f.paymentType = type;
        });
        return;
    }
    case DisplayActionType::alert: {
        const std::string type = requireText(p, "type", "alert");
        const std::string message = textOf(p, "alert");
        state.update([&](DisplayChange &change) {
            DisplayFields &f = change.fields;
            f.paymentMessage = message;
            f.showPaymentScreen = true;
            f.paymentType = type;
            f.paymentStatusText.reset();
        });
        return;
    }
    case DisplayActionType::imageAdded: {
        // The image refresh asks for its own rebuild when it applies a catalog.
        state.update([](DisplayChange &change) { change.fields.paymentMessage.clear(); });
        if (ImageLoader *images = state.services().images)
            images->getImages(true);
        return;
    }
    case DisplayActionType::weight: {
        const double weight = numberOf(p, "weight");
        const double price = numberOf(p, "price");
        state.update([&](DisplayChange &change) {
            change.fields.weightPrice = price;
            change.setWeight(weight);
        });
        return;
    }
    case DisplayActionType::hostedPaymentQrShow: {
        const std::string url = textOf(p, "url");
        const std::string gateway = textOf(p, "gateway");
        const std::string currency = textOf(p, "currency");
        state.update([&](DisplayChange &change) {
            DisplayFields &f = change.fields;
            f.showPaymentScreen = true;
            f.paymentType = "hostedPayment";
            f.qrData.clear();
            f.hostedPaymentUrl = url;
            f.hostedPaymentGateway = gateway;
            f.hostedPaymentCurrency = currency;
        });
        return;
    }
    case DisplayActionType::hostedPaymentQrClose:
    case DisplayActionType::qrClose:
        state.update([](DisplayChange &change) { closePaymentScreen(change.fields); });
        return;
    case DisplayActionType::qrShow: {
        const std::string qr = textOf(p, "qr");
        state.update([&](DisplayChange &change) {
            DisplayFields &f = change.fields;
            f.showPaymentScreen = true;
            f.paymentType = "crypto";
            f.qrData = qr;
            f.hostedPaymentUrl.clear();
            f.hostedPaymentGateway.clear();
            f.hostedPaymentCurrency.clear();
        });
        return;
    }
    case DisplayActionType::clear:
        state.update([](DisplayChange &change) {
            change.clearCart();
            change.fields.amounts = OrderAmounts{};
            change.fields.showPaymentScreen = false;
            change.markTotalsDirty();
        });
        return;
    case DisplayActionType::ordersUpdate:
        applyOrdersUpdate(state, action);
        return;
    case DisplayActionType::noop:
        return;
    }
}

DisplayAction customerDisplayEvent(DisplayState &state, const json::object &event)
{
    DisplayAction action = classifyEvent(event);
    applyDisplayAction(state, action);
    return action;
}

DisplayAction customerDisplayEvent(DisplayState &state, json::object &&event)
{
    DisplayAction action = classifyEvent(std::move(event));
    applyDisplayAction(state, action);
    return action;
}
