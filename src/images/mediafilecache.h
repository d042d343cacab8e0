#pragma once

#include <QString>

#include <optional>

class Scheduler;

// The media cache's storage: image files in one folder and an index of them in SQLite (key,
// address, file, valid-until, last use). Files are written atomically before the index learns
// of them, so a crash leaves at worst a stray file, which the next start removes. An index
// that cannot be opened or is damaged is rebuilt empty. Entries unused for the stale period
// and the least recently used beyond the entry limit are dropped at start and after writes.
// UI thread only.
class MediaFileCache
{
public:
    static constexpr qint64 kStalePeriodMs = 365LL * 24 * 60 * 60 * 1000;
    static constexpr int kMaxEntries = 500;

    struct Entry
    {
        QString key;
        QString url;
        QString file; // absolute path
        qint64 validUntilMs = 0;
        qint64 lastUseMs = 0;
    };

    // `folder` holds the index and the files; it is created when missing.
    MediaFileCache(const QString &folder, Scheduler &clock);
    ~MediaFileCache();
    MediaFileCache(const MediaFileCache &) = delete;
    MediaFileCache &operator=(const MediaFileCache &) = delete;

    // The entry of `key`, marked as used now.
    std::optional<Entry> lookup(const QString &key);
    // Records a file already written at filePath(key, extension) for `url`, valid for `maxAgeMs`.
    void record(const QString &key, const QString &url, const QString &extension, qint64 maxAgeMs);
    // Forgets the entry and deletes its file.
    void remove(const QString &key);
    // Applies the stale period and the entry limit now; also drops entries without a file and
    // files without an entry when `full`.
    void cleanUp(bool full);

    int count() const;
    QString folder() const { return m_folder; }
    QString indexPath() const;
    // Where the file of `key` with `extension` lives (whether or not it exists).
    QString filePath(const QString &key, const QString &extension) const;
    // True when the index lives in memory because no index file could be used.
    bool indexInMemory() const { return m_inMemory; }

private:
    bool openIndex(const QString &path);

    QString m_folder;
    Scheduler &m_clock;
    QString m_connection;
    bool m_inMemory = false;
};
