#pragma once
// The single entry point through which every POS event changes the display.

#include "state/displayaction.h"

#include <boost/json/object.hpp>

class DisplayState;

// Classifies the event and dispatches the action to the state: one change, one rebuild signal,
// then the effects. Throws ActionError or TicketParseError, having changed nothing, when the
// event cannot be read. Returns the kind of action applied.
DisplayActionType customerDisplayEvent(DisplayState &state, const boost::json::object &event);
