#pragma once
// The classified form of one incoming POS event: one typed action, its data already read and
// checked.

#include "base/fontoverrides.h"
#include "orders/ticketobject.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The order of the kinds is the order of the alternatives of DisplayAction::Data.
enum class DisplayActionType {
    font,
    paymentStatus,
    alert,
    imageAdded,
    weight,
    hostedPaymentQrShow,
    hostedPaymentQrClose,
    qrShow,
    qrClose,
    clear,
    ordersUpdate,
    noop,
};

std::string_view displayActionTypeName(DisplayActionType type);

namespace action {

// Font size overrides by text role, only the usable sizes.
struct Font
{
    FontOverrides sizes;
};

struct PaymentStatus
{
    std::string status;
    std::string message;
    std::string type;
};

struct Alert
{
    std::string message;
    std::string type;
};

struct ImageAdded
{
};

struct Weight
{
    double weight = 0;
    double price = 0;
};

// A checked hosted payment page: an https address with a host, a gateway and a currency code.
struct HostedPaymentQrShow
{
    std::string url;
    std::string gateway;
    std::string currency;
};

struct HostedPaymentQrClose
{
};

struct QrShow
{
    std::string qr;
};

struct QrClose
{
};

struct Clear
{
};

// A whole cart: no lines means an empty list or null, which resets the cart.
struct OrdersUpdate
{
    std::vector<TicketObject> lines;
    // The order-level amounts the event carries, with two decimals; absent ones stay as they are.
    std::optional<std::string> discount;
    std::optional<std::string> surcharge;
    std::optional<std::string> gratuity;
};

struct Noop
{
};

} // namespace action

// One action: its kind is the alternative it holds.
struct DisplayAction
{
    using Data = std::variant<action::Font, action::PaymentStatus, action::Alert, action::ImageAdded, action::Weight,
                              action::HostedPaymentQrShow, action::HostedPaymentQrClose, action::QrShow,
                              action::QrClose, action::Clear, action::OrdersUpdate, action::Noop>;
    Data data = action::Noop{};

    DisplayActionType type() const { return static_cast<DisplayActionType>(data.index()); }
};

// A payload value of the wrong kind; nothing was changed.
class ActionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Turns one event object into exactly one action; an event that names nothing known, or a
// hosted payment page that fails its checks, gives noop. This is where an event's values are
// read: a value of the wrong kind throws ActionError, a cart line that cannot be read
// TicketParseError.
DisplayAction classifyEvent(const boost::json::object &event);

// The same for an orders update given as its JSON text, read without building the JSON value
// of the whole update: the action classifyEvent gives for the parsed text, or nothing when the
// text is not a plain orders update (another event, a line that cannot be read, text that is
// not JSON), which the caller then parses and classifies the ordinary way. Never throws.
std::optional<DisplayAction> classifyOrdersText(std::string_view text);

// Lenient non-negative amount: nothing gives 0; otherwise the value's text form, trimmed, read
// as a decimal number; anything unreadable, infinite, not a number or negative gives 0.
double parseAmount(const boost::json::value *value);
