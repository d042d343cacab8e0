#include "base/scheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

qint64 QtScheduler::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void QtScheduler::singleShot(int ms, std::function<void()> task)
{
    // The waits that go through here are timed to the millisecond (backoff, pings, the rebuild
    // and the pairing dialog's close); a coarse timer may fire 5 % early.
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(task));
}
