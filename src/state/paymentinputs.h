#pragma once
// The payment screen's inputs read from the display state.

#include "viewmodel/paymentscreen.h"

class DisplayState;

// The screen's inputs as the main screen passes them: the payment and QR fields, and the totals
// read as numbers (0 where a text does not parse), recomputed first when they are out of date.
viewmodel::PaymentInputs paymentInputs(const DisplayState &state);
