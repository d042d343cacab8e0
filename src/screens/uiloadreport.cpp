#include "screens/uiloadreport.h"

#include "base/scheduler.h"
#include "screens/screenmodel.h"

#include <QDebug>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>

namespace {

// The system's monotonic clock (CLOCK_MONOTONIC on Linux, as the standard library reads it
// there), counted from its own origin rather than from this program's start.
qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

UiLoadReport::UiLoadReport(ScreenModel &model, Scheduler &scheduler, int periodMs, std::function<void(const QString &)> report)
    : m_model(model), m_scheduler(scheduler), m_periodMs(std::max(1, periodMs)), m_report(std::move(report)),
      m_rebuildsAtStart(model.rebuildCount())
{
    // A heartbeat on the UI thread: a tick that comes late was held up by work that ran
    // meanwhile, and no frame could be drawn during it either.
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    m_heartbeat.setInterval(kHeartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, &UiLoadReport::onHeartbeat);
    m_heartbeat.start();
    arm();
}

UiLoadReport::~UiLoadReport() = default;

void UiLoadReport::watch(QQuickWindow *window)
{
    if (window)
        connect(window, &QQuickWindow::frameSwapped, this, [this] { ++m_frames; }, Qt::DirectConnection);
}

void UiLoadReport::onHeartbeat()
{
    const qint64 now = monotonicNs();
    if (m_lastBeatNs >= 0) {
        const double gapMs = double(now - m_lastBeatNs) / 1e6;
        if (gapMs > m_longestGapMs) {
            m_longestGapMs = gapMs;
            m_longestGapEndNs = now;
        }
    }
    m_lastBeatNs = now;
}

UiLoadReport::Figures UiLoadReport::figures() const
{
    return {m_frames.load(), m_model.rebuildCount() - m_rebuildsAtStart, m_longestGapMs, double(m_longestGapEndNs) / 1e9};
}

QString UiLoadReport::line(const Figures &figures, int periodMs)
{
    return QStringLiteral("ui: %1 s: %2 frames, %3 screen rebuilds, longest gap between the UI thread's 4 ms heartbeats %4 ms, "
                          "ending at %5 s on the monotonic clock")
        .arg(periodMs / 1000.0, 0, 'f', 1)
        .arg(figures.frames)
        .arg(figures.rebuilds)
        .arg(figures.longestGapMs, 0, 'f', 1)
        .arg(figures.longestGapEndS, 0, 'f', 3);
}

void UiLoadReport::arm()
{
    // Gone with this object, the wait never runs.
    m_nextReport = m_scheduler.wait(m_periodMs, [this] {
        const Figures now = figures();
        if ((now.frames > 0 || now.rebuilds > 0) && m_report)
            m_report(line(now, m_periodMs));
        m_frames = 0;
        m_rebuildsAtStart = m_model.rebuildCount();
        m_longestGapMs = 0;
        m_longestGapEndNs = 0;
        arm();
    });
}

int uiReportPeriodMs(const QString &setting)
{
    if (setting.isEmpty())
        return 0;
    bool ok = false;
    const int seconds = setting.toInt(&ok);
    if (!ok || seconds < 1 || seconds > 3600) {
        qInfo().noquote() << QStringLiteral("CUSTOMER_DISPLAY_UI_REPORT must be a number of seconds from 1 to 3600, not \"%1\": no report")
                                 .arg(setting.left(40));
        return 0;
    }
    return seconds * 1000;
}
