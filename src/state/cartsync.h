#pragma once
// Cart synchronisation: an orders update replaces the whole cart.

#include "orders/ticketobject.h"

#include <boost/json/value.hpp>

#include <string>

class DisplayState;

// The store a line belongs to: its store_id, else its menu's user_id, as decimal text; "".
std::string getStoreId(const TicketObject &line);

// Replaces the cart with the lines of `orders` (null or an empty list resets the cart and the
// order-level amounts and leaves any payment screen), binds the display to the first line's
// store, prices the combo batches and recomputes the promotion summary, in one rebuild.
// Throws (TicketParseError, or std::invalid_argument for a value that is not a list) before
// anything has changed when `orders` cannot be read.
void fireSync(DisplayState &state, const boost::json::value &orders);
