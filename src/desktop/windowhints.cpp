#include "desktop/windowhints.h"

#include <QWindow>

void applySkipTaskbar(QWindow *window)
{
    // A tool window gets no task bar button on Windows (WS_EX_TOOLWINDOW) and is marked as a
    // utility window, which X11 task bars leave out. It must be set before the first show so
    // the button never appears, not even while the window is being prepared.
    window->setFlags(window->flags() | Qt::Tool);
}
