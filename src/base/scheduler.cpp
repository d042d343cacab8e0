#include "base/scheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <chrono>

qint64 QtScheduler::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 QtScheduler::steadyMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void QtScheduler::singleShot(int ms, std::function<void()> task)
{
    // The waits that go through here are timed to the millisecond (backoff, pings, the rebuild
    // and the pairing dialog's close); a coarse timer may fire 5 % early.
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(task));
}

namespace {

// Skips the task once the wait has gone.
class SkippedWait : public Scheduler::Wait
{
public:
    ~SkippedWait() override { *live = false; }
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
};

// Stops its timer, which leaves the event loop's timer list at once, and deletes it later: a task
// may let its own wait go while its timer is still delivering the timeout.
class TimerWait : public Scheduler::Wait
{
public:
    explicit TimerWait(QTimer *timer) : m_timer(timer) {}
    ~TimerWait() override
    {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

std::unique_ptr<Scheduler::Wait> Scheduler::wait(int ms, std::function<void()> task)
{
    auto wait = std::make_unique<SkippedWait>();
    singleShot(ms, [live = wait->live, task = std::move(task)] {
        if (*live)
            task();
    });
    return wait;
}

std::unique_ptr<Scheduler::Wait> QtScheduler::wait(int ms, std::function<void()> task)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, task = std::move(task)] {
        timer->deleteLater();
        task();
    });
    timer->start(ms);
    return std::make_unique<TimerWait>(timer);
}
