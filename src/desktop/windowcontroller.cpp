/*
 * Drives one attached window: attach() prepares it and filters its events, show() and hide()
 * change its visibility, and setFullScreen() moves it to the chosen screen before filling that
 * screen. The QPointer turns null when the window is destroyed, and the public calls then do
 * nothing. The screen setting is read only when full screen is turned on, so a later change waits
 * for the next such call.
 */
#include "desktop/windowcontroller.h"

#include "desktop/screenchoice.h"
#include "desktop/windowhints.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

WindowController::WindowController(QObject *parent)
    : QObject(parent)
{
}

void WindowController::attach(QWindow *window)
{
    // A replaced window gets its own close handling back.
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
    if (!m_window)
        return;
    if (!m_window->isVisible())
        applySkipTaskbar(m_window);
    // A plain show() of a hidden window would drop full screen.
    if (isFullScreen())
        m_window->showFullScreen();
    else
        m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void WindowController::hide()
{
    if (m_window)
        m_window->hide();
}

void WindowController::moveToChosenScreen()
{
    if (m_screenSetting.isEmpty())
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Built in the order of screens, so the chosen position fits both lists.
    QStringList names;
    for (const QScreen *screen : screens)
        names << screen->name();
    const std::optional<qsizetype> chosen = chooseScreen(m_screenSetting, names);
    if (!chosen) {
        qInfo().noquote() << QStringLiteral("no screen \"%1\" among %2: staying on this one")
                                 .arg(m_screenSetting, names.join(QStringLiteral(", ")));
        return;
    }
    QScreen *screen = screens.at(*chosen);
    m_window->setScreen(screen);
    // Window managers fill the screen the window is on.
    m_window->setGeometry(screen->geometry());
}

void WindowController::setFullScreen(bool on)
{
    if (!m_window)
        return;
    if (on) {
        moveToChosenScreen();
        m_window->showFullScreen();
    } else {
        m_window->showNormal();
    }
}

void WindowController::toggleFullScreen()
{
    setFullScreen(!isFullScreen());
}

bool WindowController::isFullScreen() const
{
    // The states are flags: a window that is both minimised and full screen still counts as full
    // screen.
    return m_window && (m_window->windowStates() & Qt::WindowFullScreen);
}

bool WindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the event from the window, and ignore() marks the close as refused.
    if (watched == m_window && event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
