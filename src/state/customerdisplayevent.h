#pragma once
// The single entry point through which every POS event changes the display.

#include "state/displayaction.h"

#include <boost/json/object.hpp>

#include <stdexcept>

class DisplayState;

// A payload value of the wrong kind; the action changed nothing and asked for no rebuild.
class ActionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Applies one classified action to the state. Throws ActionError or TicketParseError.
void applyDisplayAction(DisplayState &state, const DisplayAction &action);

// Classifies the event and applies the action. Returns the action applied.
DisplayAction customerDisplayEvent(DisplayState &state, const boost::json::object &event);
// The same for an event the caller no longer needs; its large values are moved, not copied.
DisplayAction customerDisplayEvent(DisplayState &state, boost::json::object &&event);
