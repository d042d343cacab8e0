#pragma once
// How the link reaches the display: its ports and sinks wired to the state and the settings.

#include "link/pairing.h"

class DisplayState;

// Events go through customerDisplayEvent, statuses and the settled pairing code through the
// state's own methods, the stored code and store come from the state's settings store.
PairingPorts displayPorts(DisplayState &state);

// Gives back what a quiet display need not hold: the memory the channel keeps for the next big
// frame and the heap's free pages (the task of the display's QuietHeapTrim).
void giveBackIdleMemory(LinkService &link);

// Whether the channel holds frames it has not applied yet: the display is behind its events.
bool eventsWaiting(const LinkService &link);

// The lines a change takes out of the cart are freed on a thread of their own, not on the UI
// thread between an update and its frame.
void releaseOldLinesInBackground(DisplayState &state);
