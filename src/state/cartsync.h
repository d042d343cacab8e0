#pragma once
// Cart synchronisation: an orders update replaces the whole cart.

#include "orders/ticketobject.h"
#include "state/displaychange.h"

#include <string>
#include <vector>

// The store a line belongs to: its store_id, else its menu's user_id, as decimal text; "".
std::string getStoreId(const TicketObject &line);

// Replaces the cart with `lines`, already read. No lines resets the cart and the order-level
// amounts and leaves any payment screen. Otherwise binds the display to the first line's store
// (asking to log it, store it as "RES_ID" and reload the images when it is a new one), prices
// the combo batches and recomputes the promotion summary.
void fireSync(DisplayChange &change, std::vector<TicketObject> lines);
