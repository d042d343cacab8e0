#pragma once
// The file-system calls of the settings store that differ between systems: reading a file that
// may be anything but a plain file, and rewriting one in place where no new file can be made.

#include <QByteArray>
#include <QString>

struct StoreFileRead
{
    enum class Status {
        Missing, // nothing at the path
        Read,    // a regular file within the bound: `bytes` is its content
        Damaged, // something else: a folder, a FIFO, a dangling or looping link, too large,
                 // unreadable; `reason` says which
    };
    Status status = Status::Missing;
    QByteArray bytes;
    QString reason;
};

// Reads `path` when it is (or links to) a regular file of at most `maxBytes`; never blocks on a
// FIFO or device and never allocates more than the bound.
StoreFileRead readStoreFile(const QString &path, qint64 maxBytes);

// Whether new files can be created in `folder` by this process.
bool folderTakesNewFiles(const QString &folder);

// Overwrites the existing regular file `path` with `bytes` (then cuts it to that length) and
// syncs it. Not atomic: a reader may see a mix if this is cut off, so the caller keeps a second
// copy. Never creates the file.
bool rewriteInPlace(const QString &path, const QByteArray &bytes, QString *error);
