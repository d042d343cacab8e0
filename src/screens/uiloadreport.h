#pragma once

#include "base/scheduler.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QQuickWindow;
class ScreenModel;

// What the screen did over a period: the frames the window presented, the rebuilds of the screen
// model, and the longest the UI thread was held up by work (a frame cannot be drawn meanwhile):
// the longest gap between the ticks of a 4 ms heartbeat on it, so within 4 ms above the stall.
// Reported as one line at the end of each period in which a frame was drawn or the screen
// rebuilt, with the time the longest gap ended on the system's monotonic clock (what other
// programs read as CLOCK_MONOTONIC), so that a script can set what happened on the machine
// meanwhile beside it; used by the flood script, switched on with CUSTOMER_DISPLAY_UI_REPORT.
class UiLoadReport : public QObject
{
    Q_OBJECT
public:
    struct Figures
    {
        int frames = 0;
        int rebuilds = 0;
        double longestGapMs = 0;
        // When that gap ended, in seconds on the monotonic clock; 0 while there is none.
        double longestGapEndS = 0;
    };

    UiLoadReport(ScreenModel &model, Scheduler &scheduler, int periodMs, std::function<void(const QString &)> report);
    ~UiLoadReport() override;

    // Counts the frames `window` presents from now on.
    void watch(QQuickWindow *window);
    // The figures of the period so far.
    Figures figures() const;
    // The line for `figures` over `periodMs`.
    static QString line(const Figures &figures, int periodMs);

private:
    static constexpr int kHeartbeatMs = 4;

    void arm();
    void onHeartbeat();

    ScreenModel &m_model;
    Scheduler &m_scheduler;
    const int m_periodMs;
    std::function<void(const QString &)> m_report;
    std::atomic<int> m_frames{0}; // frameSwapped may come from the render thread
    int m_rebuildsAtStart = 0;
    double m_longestGapMs = 0;
    qint64 m_longestGapEndNs = 0;
    QTimer m_heartbeat;
    qint64 m_lastBeatNs = -1;
    std::unique_ptr<Scheduler::Wait> m_nextReport;
};

// The report period in milliseconds from CUSTOMER_DISPLAY_UI_REPORT (seconds, 1 to 3600); 0 when
// unset, and 0 with a log line when it is not such a number.
int uiReportPeriodMs(const QString &setting);
