#pragma once
// The classified form of one incoming POS event.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <string_view>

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

// One action: its kind, the values it needs, and whether applying it leaves any payment screen.
struct DisplayAction
{
    DisplayActionType type = DisplayActionType::noop;
    boost::json::object payload;
    bool clearsPaymentState = false;
};

// Turns one event object into exactly one action. Pure and total: malformed values are passed
// on in the payload or lead to noop.
DisplayAction classifyEvent(const boost::json::object &event);
// The same for an event the caller no longer needs: large values are moved into the payload,
// which then shares the event's memory resource.
DisplayAction classifyEvent(boost::json::object &&event);

// Lenient non-negative amount: nothing gives 0; otherwise the value's text form, trimmed, read
// as a decimal number; anything unreadable, infinite, not a number or negative gives 0.
double parseAmount(const boost::json::value *value);
