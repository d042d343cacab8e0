#include "screens/framepacing.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QtGlobal>

#include <algorithm>

void drawUpdatesAtOnce()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", QByteArrayLiteral("0"));
}

bool wantsRenderThread(QStringView platform, QStringView requestedBackend, bool renderLoopNamed)
{
    // The software renderer's threaded loop sends each frame to the window from its own
    // thread; the X server's connection (xcb) takes that, other platforms' surfaces may not.
    const bool software = requestedBackend == u"software" || requestedBackend == u"softwarecontext";
    return software && platform == u"xcb" && !renderLoopNamed;
}

void paintFramesOnARenderThread()
{
    // What Qt Quick reads to choose its renderer, in its order.
    QString backend = QQuickWindow::sceneGraphBackend();
    if (backend.isEmpty())
        backend = qEnvironmentVariable("QT_QUICK_BACKEND");
    if (backend.isEmpty())
        backend = qEnvironmentVariable("QMLSCENE_DEVICE");
    if (wantsRenderThread(QGuiApplication::platformName(), backend, qEnvironmentVariableIsSet("QSG_RENDER_LOOP")))
        qputenv("QSG_RENDER_LOOP", QByteArrayLiteral("threaded"));
}

int refreshIntervalMs(double refreshRate)
{
    if (!(refreshRate > 0))
        refreshRate = 60;
    // Rounded down: a frame a little early still lands in a refresh of its own.
    return int(1000 / std::clamp(refreshRate, 30.0, 240.0));
}

RefreshPacer::RefreshPacer(QQuickWindow *window) : m_window(window)
{
    m_nextRefresh.setSingleShot(true);
    m_nextRefresh.setTimerType(Qt::PreciseTimer);
    connect(&m_nextRefresh, &QTimer::timeout, this, [this] {
        if (m_window)
            m_window->requestUpdate();
    });
    if (window)
        window->installEventFilter(this);
}

RefreshPacer::~RefreshPacer()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool RefreshPacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    if (m_nextRefresh.isActive())
        return true; // already asked for at the next refresh
    const QScreen *screen = m_window->screen();
    const int refreshes = m_behind && m_behind() ? 2 : 1;
    const qint64 early = m_sinceFrame.isValid()
                             ? refreshes * refreshIntervalMs(screen ? screen->refreshRate() : 0) - m_sinceFrame.elapsed()
                             : 0;
    if (early > 0) {
        // The render loop still counts the frame as asked for; the request comes back then.
        m_nextRefresh.start(int(early));
        return true;
    }
    m_sinceFrame.start();
    return false;
}
