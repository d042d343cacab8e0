#pragma once

class QWindow;

// Keeps the window off the task bar. The one place that knows how each system does it.
// Applied before every show: X11 window managers drop the hint when a window is hidden.
void applySkipTaskbar(QWindow *window);
