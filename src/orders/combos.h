#pragma once
// Combo batches: the price of each batch and where the cart list starts a combo group.

#include "orders/ticketobject.h"

#include <cstddef>
#include <vector>

// Gives every line that has a comboBatchId the price of its whole batch in
// comboCombinedPrice: the sum, over all lines of the batch in list order (voided lines
// included), of g - rateOfDiscount * (g / 100) with g = tempRate * count. Lines without a batch
// keep the price they were read with.
void applyComboBatchPrices(std::vector<TicketObject> &lines);

// Whether the tile at `index` opens a combo group: the line has a non-blank batch and a
// non-blank combo name, and it is the first line or its batch differs from the previous line's.
// An index outside the list gives false.
bool shouldShowComboHeader(const std::vector<TicketObject> &lines, std::ptrdiff_t index);
