#pragma once
// The one reducer: how each action changes the display values and which effects it asks for.

#include "state/displayaction.h"
#include "state/displaychange.h"

// Applies `action` to the values behind `change` and returns the effects it asks for, in the
// order they must run once the change is stored. Never throws for a classified action.
DisplayEffects reduce(DisplayChange &change, DisplayAction &&action);

// The ways of leaving the payment screen; each clears its own set of fields.
// A closed payment QR (plain or hosted): the screen, its type and the hosted page.
void closeQrPayment(DisplayFields &fields);
// An orders update: the screen, its type, status and message.
void leavePaymentForOrders(DisplayFields &fields);
// An empty cart from an orders update: the screen, its type and status.
void leavePaymentForEmptyCart(DisplayFields &fields);
// A clear: the screen only; type, status and message stay for the next payment screen.
void hidePaymentForClear(DisplayFields &fields);
