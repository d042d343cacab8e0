#pragma once
// What the fuzz targets share: a quiet Qt application and a scratch folder in memory where the
// system has one.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace fuzzsupport {

// Once per process: an application object (timers, queued calls) and no log output, which
// would cost more than the code under test.
inline void initialise()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// A folder for files the target writes, removed at exit; in memory where the system has
// /dev/shm, so a target that syncs files runs at memory speed.
inline const QString &scratchFolder()
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/cd-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/cd-fuzz-XXXXXX"));
    static const QString path = folder.path();
    return path;
}

} // namespace fuzzsupport
