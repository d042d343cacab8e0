#include "images/imageworkers.h"

#include <QThreadPool>

QThreadPool &imageWorkers()
{
    // Never freed: a job may still run as the program ends.
    static QThreadPool *const pool = [] {
        auto *workers = new QThreadPool;
        // Its threads take the name, apart from Qt's shared pool in a list of threads.
        workers->setObjectName(QStringLiteral("image workers"));
        workers->setMaxThreadCount(2);
        workers->setExpiryTimeout(-1);
        return workers;
    }();
    return *pool;
}
