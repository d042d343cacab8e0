#pragma once

class QWindow;

// Keeps the window off the task bar. The one place that knows how each system does it.
void applySkipTaskbar(QWindow *window);
