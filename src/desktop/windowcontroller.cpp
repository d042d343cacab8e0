#include "desktop/windowcontroller.h"

#include "desktop/windowhints.h"

#include <QCloseEvent>

WindowController::WindowController(QObject *parent)
    : QObject(parent)
{
}

void WindowController::attach(QWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    applySkipTaskbar(window);
    // Out of full screen, maximised or minimised before the first show.
    window->setWindowStates(Qt::WindowNoState);
    window->installEventFilter(this);
}

void WindowController::show()
{
    if (m_window)
        m_window->show();
}

void WindowController::setFullScreen(bool on)
{
    if (!m_window)
        return;
    if (on)
        m_window->showFullScreen();
    else
        m_window->showNormal();
}

void WindowController::toggleFullScreen()
{
    setFullScreen(!isFullScreen());
}

bool WindowController::isFullScreen() const
{
    return m_window && (m_window->windowStates() & Qt::WindowFullScreen);
}

bool WindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
