#pragma once

// Asks Qt to draw a changed window as soon as the event loop has handled what changed it,
// instead of waiting 5 ms for more changes to the same frame (Qt's default pacing where the
// window system gives no frame callbacks, as on a plain X server). Changes made in one turn of
// the event loop still go into one frame, and animations keep their own 60-a-second pace, so a
// busy or animated screen draws no more often; an update on its own shows 5 ms sooner. A value
// already in the environment (QT_QPA_UPDATE_IDLE_TIME) is kept. Call before the application
// object exists.
void drawUpdatesAtOnce();
