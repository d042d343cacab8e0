/*
 * Classifies one event and hands the resulting action to the display state.
 */
#include "state/customerdisplayevent.h"

#include "state/displaystate.h"

DisplayActionType customerDisplayEvent(DisplayState &state, const boost::json::object &event)
{
    DisplayAction action = classifyEvent(event);
    // Read before the action is moved away.
    const DisplayActionType type = action.type();
    state.dispatch(std::move(action));
    return type;
}
