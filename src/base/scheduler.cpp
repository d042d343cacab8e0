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
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(task));
}
