#include "state/displayaction.h"

#include "base/textform.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace json = boost::json;

namespace {

// Present: the key exists and its value is not null.
const json::value *present(const json::object &event, std::string_view key)
{
    const json::value *value = event.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

// The value under `key`, or null: copied out of a const event, moved out of one the caller gave
// up, so that a large "orders" list is never copied.
json::value take(const json::object &event, std::string_view key)
{
    const json::value *value = event.if_contains(key);
    return value ? *value : json::value(nullptr);
}

json::value take(json::object &event, std::string_view key)
{
    json::value *value = event.if_contains(key);
    return value ? json::value(std::move(*value), event.storage()) : json::value(nullptr);
}

json::value typeOrPayment(const json::object &event)
{
    if (const json::value *type = present(event, "type"))
        return *type;
    return json::string("Payment");
}

std::string trimmedTextForm(const json::value *value)
{
    if (!value || value->is_null())
        return {};
    std::string text = textform::textForm(*value);
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool isCurrencyCode(const std::string &code)
{
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

DisplayAction hostedPaymentCheck(const json::object &qr)
{
    const std::string url = trimmedTextForm(qr.if_contains("url"));
    const std::string gateway = trimmedTextForm(qr.if_contains("gateway"));
    std::string currency = trimmedTextForm(qr.if_contains("currency"));
    for (char &c : currency) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }

    const QUrl uri(QString::fromStdString(url), QUrl::StrictMode);
    if (!uri.isValid())
        return {};
    if (uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || uri.host().isEmpty()
        || gateway.empty())
        return {};
    if (!isCurrencyCode(currency))
        return {};

    DisplayAction action{DisplayActionType::hostedPaymentQrShow, {}, false};
    action.payload["url"] = url;
    action.payload["gateway"] = gateway;
    action.payload["currency"] = currency;
    return action;
}

} // namespace

std::string_view displayActionTypeName(DisplayActionType type)
{
    static constexpr std::array<std::string_view, 12> names{
        "font",   "paymentStatus", "alert", "imageAdded",   "weight", "hostedPaymentQrShow",
        "hostedPaymentQrClose", "qrShow", "qrClose", "clear", "ordersUpdate", "noop"};
    return names.at(static_cast<std::size_t>(type));
}

double parseAmount(const json::value *value)
{
    if (!value || value->is_null())
        return 0;
    const std::optional<double> parsed = textform::parseDecimal(textform::textForm(*value));
    if (!parsed || !std::isfinite(*parsed) || *parsed < 0)
        return 0;
    return *parsed;
}

namespace {

template <class Event>
DisplayAction classify(Event &event)
{
    using T = DisplayActionType;

    if (const json::value *font = event.if_contains("font"); font && font->is_object()) {
        DisplayAction action{T::font, {}, false};
        action.payload["font"] = take(event, "font");
        return action;
    }
    if (const json::value *status = present(event, "status")) {
        DisplayAction action{T::paymentStatus, {}, false};
        action.payload["status"] = *status;
        const json::value *message = present(event, "message");
        action.payload["message"] = message ? textform::textForm(*message) : std::string();
        action.payload["type"] = typeOrPayment(event);
        return action;
    }
    if (const json::value *alert = present(event, "alert")) {
        DisplayAction action{T::alert, {}, false};
        action.payload["alert"] = *alert;
        action.payload["type"] = typeOrPayment(event);
        return action;
    }
    if (present(event, "image_added"))
        return {T::imageAdded, {}, false};
    if (const json::value *weight = present(event, "Weight")) {
        DisplayAction action{T::weight, {}, false};
        action.payload["weight"] = parseAmount(weight);
        action.payload["price"] = parseAmount(event.if_contains("price"));
        return action;
    }
    if (const json::value *qr = event.if_contains("HOSTED_PAYMENT_QR"); qr && qr->is_object())
        return hostedPaymentCheck(qr->get_object());
    if (present(event, "HOSTED_PAYMENT_QR_CLOSE"))
        return {T::hostedPaymentQrClose, {}, false};
    {
        const json::value *payItNow = present(event, "PAY_IT_NOW_QR");
        const json::value *stripe = present(event, "STRIPE_QR");
        if (payItNow || stripe) {
            DisplayAction action{T::qrShow, {}, false};
            action.payload["qr"] = textform::textForm(payItNow ? *payItNow : *stripe);
            return action;
        }
    }
    if (present(event, "PAY_IT_NOW_QR_CLOSE") || present(event, "STRIPE_QR_CLOSE"))
        return {T::qrClose, {}, false};
    if (present(event, "clear"))
        return {T::clear, {}, false};
    if (event.contains("orders")) {
        // The payload shares the event's memory, so moved values stay moves.
        DisplayAction action{T::ordersUpdate, json::object(event.storage()), true};
        for (std::string_view key : {"orders", "discount", "surcharge", "gratuity", "staff"})
            action.payload[key] = take(event, key);
        return action;
    }
    return {};
}

} // namespace

DisplayAction classifyEvent(const json::object &event)
{
    return classify(event);
}

DisplayAction classifyEvent(json::object &&event)
{
    return classify(event);
}
