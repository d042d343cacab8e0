/*
 * Reads and overwrites a file through one set of functions for Windows and another for POSIX
 * systems, of which a build compiles one. A read starts out as Missing, turns Damaged once the
 * path is not plainly empty, and becomes Read only after the last check, so an early return
 * already carries the right status. Failures come back as text, in `reason` or through `error`,
 * which must point at a string. The functions share no state, and each opens and closes its own
 * file.
 */
#include "base/storefile.h"

#include <QFile>
#include <QFileInfo>

#if defined(_WIN32)

#include <QSaveFile>

StoreFileRead readStoreFile(const QString &path, qint64 maxBytes)
{
    StoreFileRead result;
    const QFileInfo info(path);
    // exists() follows links, so a dangling link looks absent to it; the second test keeps such a
    // path Damaged instead of Missing.
    if (!info.exists() && !info.isSymLink())
        return result;
    result.status = StoreFileRead::Status::Damaged;
    if (!info.isFile()) {
        result.reason = QStringLiteral("not a plain file");
        return result;
    }
    if (info.size() > maxBytes) {
        result.reason = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.reason = file.errorString();
        return result;
    }
    // Asks for one byte more than allowed, so a file that grew after the size check is noticed:
    // with a bound of 4, five bytes back mean too large.
    result.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || result.bytes.size() > maxBytes) {
        result.reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                            : QStringLiteral("larger than %1 bytes").arg(maxBytes);
        result.bytes.clear();
        return result;
    }
    result.status = StoreFileRead::Status::Read;
    return result;
}

bool folderTakesNewFiles(const QString &folder)
{
    return QFileInfo(folder).isWritable();
}

bool rewriteInPlace(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    // ReadWrite keeps the old content on opening, where WriteOnly alone would empty the file
    // first. It would also create a missing file, so the isFile test has to come before it.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("cannot rewrite %1 in place: %2").arg(path, file.errorString());
        return false;
    }
    // Qt offers no file sync on this system: the bytes reach the disk when the system writes
    // them back, so a power cut here may cost this copy (the other file keeps the map).
    if (file.write(bytes) != bytes.size() || !file.resize(bytes.size()) || !file.flush()) {
        *error = QStringLiteral("cannot rewrite %1 in place: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

#else

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Opens without waiting for a writer (FIFO) or a carrier (device) and checks what it opened.
int openRegular(const QString &path, int flags, QString *reason, struct stat *info)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *reason = errnoText(errno);
        return -1;
    }
    // Asks the open descriptor, not the path, so the file judged here is the very one later read
    // or written, even if the path changes meanwhile.
    if (::fstat(fd, info) != 0) {
        *reason = errnoText(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info->st_mode)) {
        *reason = S_ISDIR(info->st_mode) ? QStringLiteral("a folder") : QStringLiteral("not a plain file");
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

StoreFileRead readStoreFile(const QString &path, qint64 maxBytes)
{
    StoreFileRead result;
    struct stat entry;
    // lstat looks at a link itself, so a dangling one counts as present and fails later in
    // openRegular, as Damaged.
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0 && errno == ENOENT)
        return result;
    result.status = StoreFileRead::Status::Damaged;

    struct stat info;
    const int fd = openRegular(path, O_RDONLY, &result.reason, &info);
    if (fd < 0)
        return result;
    if (info.st_size > maxBytes) {
        result.reason = QStringLiteral("%1 bytes, more than the %2 a settings file may hold").arg(info.st_size).arg(maxBytes);
        ::close(fd);
        return result;
    }
    // The file may grow while it is read; one byte over the bound is enough to tell.
    result.bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    while (filled < result.bytes.size()) {
        const ssize_t n = ::read(fd, result.bytes.data() + filled, std::size_t(result.bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.reason = errnoText(errno);
            result.bytes.clear();
            ::close(fd);
            return result;
        }
        // End of file: an unchanged 10-byte file has a buffer of 11, fills 10 and then gets 0
        // here.
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    if (filled > maxBytes) {
        result.reason = QStringLiteral("more than the %1 bytes a settings file may hold").arg(maxBytes);
        result.bytes.clear();
        return result;
    }
    result.bytes.truncate(filled);
    result.status = StoreFileRead::Status::Read;
    return result;
}

bool folderTakesNewFiles(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

bool rewriteInPlace(const QString &path, const QByteArray &bytes, QString *error)
{
    QString reason;
    struct stat info;
    const int fd = openRegular(path, O_WRONLY, &reason, &info);
    if (fd < 0) {
        *error = QStringLiteral("cannot rewrite %1 in place: %2").arg(path, reason);
        return false;
    }
    // Takes the code by value, since close may change errno.
    const auto fail = [&](int code) {
        *error = QStringLiteral("cannot rewrite %1 in place: %2").arg(path, errnoText(code));
        ::close(fd);
        return false;
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + written, std::size_t(bytes.size() - written), off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress would repeat forever, so 0 is reported as EIO.
        if (n <= 0)
            return fail(n < 0 ? errno : EIO);
        written += n;
    }
    // The old tail is cut only after the new bytes are in: 4 bytes over an old 10 leave 10 until
    // this call. The sync comes last so that it covers the new length too.
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    ::close(fd);
    return true;
}

#endif
