/*
 * Looks for known keys in a fixed order and turns the first match into a typed action, so an event
 * with both "status" and "orders" becomes a payment status and its cart is not read. Both public
 * entry points go through classify and so share that order; classifyOrdersText takes the cart
 * lines from the raw text and adds them to the action afterwards. Amounts are read leniently,
 * while a status, type or cart of the wrong kind throws ActionError, which classifyOrdersText
 * turns into an empty result.
 */
#include "state/displayaction.h"

#include "base/textform.h"
#include "base/whitespace.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_set>
#include <variant>

namespace json = boost::json;

namespace {

// Present: the key exists and its value is not null.
const json::value *present(const json::object &event, std::string_view key)
{
    const json::value *value = event.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

// The text under `key`; any other kind is refused, naming the action and the key.
std::string requireText(const json::value &value, std::string_view kind, std::string_view key)
{
    if (!value.is_string())
        throw ActionError(std::string(kind) + "." + std::string(key) + ": expected a string, got "
                          + std::string(json::to_string(value.kind())));
    return std::string(value.get_string());
}

// The event's "type" text, "Payment" when there is none.
std::string typeOrPayment(const json::object &event, std::string_view kind)
{
    // A null type counts as missing and gives "Payment"; a number is refused.
    const json::value *type = present(event, "type");
    return type ? requireText(*type, kind, "type") : std::string("Payment");
}

std::string textOrEmpty(const json::value *value)
{
    return value ? textform::textForm(*value) : std::string();
}

// Takes a missing key and a JSON null alike, so callers can pass the result of if_contains
// directly.
std::string trimmedTextForm(const json::value *value)
{
    if (!value || value->is_null())
        return {};
    return std::string(trimWhiteSpace(textform::textForm(*value)));
}

// Accepts capitals only, so the caller raises the letters first: "usd" arrives as "USD" and
// passes, "US1" fails.
bool isCurrencyCode(const std::string &code)
{
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

DisplayAction::Data hostedPaymentCheck(const json::object &qr)
{
    const std::string url = trimmedTextForm(qr.if_contains("url"));
    const std::string gateway = trimmedTextForm(qr.if_contains("gateway"));
    std::string currency = trimmedTextForm(qr.if_contains("currency"));
    // Only ASCII letters are raised, whatever the locale; other bytes stay and fail the code check
    // below.
    for (char &c : currency) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }

    // Strict mode rejects a malformed address instead of repairing it. The parsed form serves the
    // checks only: the action carries the trimmed text as it was sent.
    const QUrl uri(QString::fromStdString(url), QUrl::StrictMode);
    if (!uri.isValid())
        return action::Noop{};
    if (uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || uri.host().isEmpty()
        || gateway.empty())
        return action::Noop{};
    if (!isCurrencyCode(currency))
        return action::Noop{};
    return action::HostedPaymentQrShow{url, gateway, currency};
}

// A missing or null key gives nothing, which leaves the stored amount alone. A key that is there
// but unreadable or negative still counts as given: "abc" becomes 0 and is sent on as "0.00".
std::optional<std::string> amountIfPresent(const json::object &event, std::string_view key)
{
    const json::value *value = present(event, key);
    if (!value)
        return std::nullopt;
    return textform::formatFixed(parseAmount(value), 2);
}

// The promotions one update may name; the panel under the cart lists every one of them.
constexpr std::size_t kMaxPromotions = 100;

// Counts different promotion ids, not lines: a thousand lines sharing 100 ids pass, and the 101st
// id throws. The set holds views into the lines' own text, so the lines must not change while it
// is in use.
void requireFewPromotions(const std::vector<TicketObject> &lines)
{
    std::unordered_set<std::string_view> promotions;
    for (const TicketObject &line : lines) {
        if (line.promoId && promotions.insert(*line.promoId).second && promotions.size() > kMaxPromotions)
            throw ActionError("orders: more than the " + std::to_string(kMaxPromotions) + " promotions allowed");
    }
}

// Needs the "orders" key to exist, since at() throws without it. A null value leaves the lines
// empty but still reads the three amounts.
action::OrdersUpdate ordersUpdate(const json::object &event)
{
    action::OrdersUpdate update;
    const json::value &orders = event.at("orders");
    if (!orders.is_null()) {
        const json::array *list = orders.if_array();
        if (!list)
            throw ActionError("orders: expected a list, got " + std::string(json::to_string(orders.kind())));
        update.lines = readTicketLines(*list);
        requireFewPromotions(update.lines);
    }
    update.discount = amountIfPresent(event, "discount");
    update.surcharge = amountIfPresent(event, "surcharge");
    update.gratuity = amountIfPresent(event, "gratuity");
    return update;
}

} // namespace

std::string_view displayActionTypeName(DisplayActionType type)
{
    // Indexed by the enum value, so the names must follow the order of the alternatives. The size
    // comes from the variant: a surplus name does not compile, but a missing one leaves an empty
    // text at the end.
    static constexpr std::array<std::string_view, std::variant_size_v<DisplayAction::Data>> names{
        "font",   "paymentStatus", "alert", "imageAdded",   "weight", "hostedPaymentQrShow",
        "hostedPaymentQrClose", "qrShow", "qrClose", "clear", "ordersUpdate", "noop"};
    return names.at(static_cast<std::size_t>(type));
}

double parseAmount(const json::value *value)
{
    if (!value || value->is_null())
        return 0;
    const std::optional<double> parsed = textform::parseDecimal(textform::textForm(*value));
    // NaN needs the finiteness test, because comparing it with 0 is false and would let it
    // through.
    if (!parsed || !std::isfinite(*parsed) || *parsed < 0)
        return 0;
    return *parsed;
}

namespace {

// The order of these tests decides what an event with several known keys becomes, so moving one
// changes the result.
DisplayAction::Data classify(const json::object &event)
{
    // A font that is not an object does not end the search; the later keys are still tried.
    if (const json::value *font = event.if_contains("font"); font && font->is_object()) {
        action::Font fonts;
        fonts.sizes.merge(font->get_object());
        return fonts;
    }
    if (const json::value *status = present(event, "status")) {
        // Both texts are checked before anything changes, so a bad event leaves no trace.
        std::string text = requireText(*status, "paymentStatus", "status");
        return action::PaymentStatus{std::move(text), textOrEmpty(present(event, "message")),
                                     typeOrPayment(event, "paymentStatus")};
    }
    if (const json::value *alert = present(event, "alert"))
        return action::Alert{textform::textForm(*alert), typeOrPayment(event, "alert")};
    if (present(event, "image_added"))
        return action::ImageAdded{};
    if (const json::value *weight = present(event, "Weight"))
        return action::Weight{parseAmount(weight), parseAmount(event.if_contains("price"))};
    // Once this key holds an object the search ends here, so a page that fails its checks gives
    // noop even if the event also carries orders.
    if (const json::value *qr = event.if_contains("HOSTED_PAYMENT_QR"); qr && qr->is_object())
        return hostedPaymentCheck(qr->get_object());
    if (present(event, "HOSTED_PAYMENT_QR_CLOSE"))
        return action::HostedPaymentQrClose{};
    {
        const json::value *payItNow = present(event, "PAY_IT_NOW_QR");
        const json::value *stripe = present(event, "STRIPE_QR");
        // PAY_IT_NOW_QR wins when both codes are given.
        if (payItNow || stripe)
            return action::QrShow{textform::textForm(payItNow ? *payItNow : *stripe)};
    }
    if (present(event, "PAY_IT_NOW_QR_CLOSE") || present(event, "STRIPE_QR_CLOSE"))
        return action::QrClose{};
    if (present(event, "clear"))
        return action::Clear{};
    // Tests for the key alone, unlike the tests above that skip null, because null orders are a
    // valid request to empty the cart.
    if (event.contains("orders"))
        return ordersUpdate(event);
    return action::Noop{};
}

} // namespace

DisplayAction classifyEvent(const json::object &event)
{
    return {classify(event)};
}

std::optional<DisplayAction> classifyOrdersText(std::string_view text)
{
    try {
        std::optional<OrdersEventText> event = readOrdersEventText(text);
        // The relay's own frames are protocol traffic, which the channel answers.
        if (!event || event->others.contains("event"))
            return std::nullopt;
        // The other members say what the event is, as they do when the whole event is read;
        // its lines are read already.
        event->others["orders"] = nullptr;
        // With orders set to null, this yields an update holding the amounts and no lines, unless
        // an earlier key such as "status" claims the event; the result is then empty.
        DisplayAction action{classify(event->others)};
        auto *update = std::get_if<action::OrdersUpdate>(&action.data);
        if (!update)
            return std::nullopt;
        update->lines = std::move(event->lines);
        // The check inside ordersUpdate saw no lines, so the limit is applied here to the real
        // ones. Exceeding it throws into the handler below.
        requireFewPromotions(update->lines);
        return action;
    } catch (...) {
        return std::nullopt; // read again the ordinary way, which says what is wrong
    }
}
