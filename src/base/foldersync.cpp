#include "base/foldersync.h"

#if defined(_WIN32)

bool syncFolder(const QString &, QString *)
{
    // NTFS makes a rename durable with the file; there is no folder handle to flush.
    return true;
}

#else

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

bool syncFolder(const QString &folder, QString *error)
{
    const QByteArray path = QFile::encodeName(folder);
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open folder %1: %2")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int rc = ::fsync(fd);
    const int syncErrno = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; their renames are as durable as they get.
    if (rc != 0 && syncErrno != EINVAL && syncErrno != ENOTSUP) {
        if (error)
            *error = QStringLiteral("cannot sync folder %1: %2")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(syncErrno)));
        return false;
    }
    return true;
}

#endif
