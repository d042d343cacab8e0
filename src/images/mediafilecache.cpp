/*
 * Keeps a folder of files and an SQLite table about them in step. Rows hold bare file names and
 * times from the injected clock; a lookup renews the last use, and that time decides what is
 * dropped. Recording an entry ends with a light clean-up, while the full comparison of folder and
 * table runs at construction. Deletions go through one routine that takes the file and then the
 * row. Failed statements are not reported: a lookup then finds nothing.
 */
#include "images/mediafilecache.h"

#include "state/displayservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Lies beside the "files" folder, not in it, so the sweep for stray files never meets the index.
constexpr const char *kIndexName = "index.sqlite";

// Values are bound by the caller, in the order of the question marks. The `false` keeps Qt from
// opening a closed connection by itself. Qt allows a connection to be used only on the thread that
// made it.
QSqlQuery prepared(const QString &connection, const QString &sql)
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(sql);
    return query;
}

} // namespace

// Tries the index on disk, then a new one on disk, then one in memory. The random connection name
// keeps two caches in one program apart, as Qt's connection names are shared by the whole process.
MediaFileCache::MediaFileCache(const QString &folder, Scheduler &clock)
    : m_folder(folder), m_clock(clock),
      m_connection(QStringLiteral("mediacache-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QDir().mkpath(m_folder + QStringLiteral("/files"));
    if (!openIndex(indexPath())) {
        // Damaged or unreadable: start again with an empty index beside the files.
        QSqlDatabase::removeDatabase(m_connection);
        // The side files must go too: SQLite could otherwise apply an old journal or log to the
        // new index.
        for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(indexPath() + suffix);
        if (!openIndex(indexPath())) {
            QSqlDatabase::removeDatabase(m_connection);
            m_inMemory = openIndex(QStringLiteral(":memory:"));
        }
    }
    // After a rebuild the table is empty, so this also deletes every picture left in the folder.
    cleanUp(true);
}

MediaFileCache::~MediaFileCache()
{
    {
        // The handle lives in a block of its own because removeDatabase() expects that no copy of
        // the connection is still in use.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// On failure the connection stays registered under its name, so the caller removes it before
// trying again. The local handle and query are gone by then.
bool MediaFileCache::openIndex(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() || query.value(0).toString() != QLatin1String("ok"))
        return false;
    // The check's result set has to be closed first, as an open read can block the change of
    // journal mode.
    query.finish();
    // A write-ahead log survives a crash or power cut without damage; a power cut may cost the
    // last few entries, whose files the next start then removes as strays.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // An existing table is left as it is by the first statement. The second names every column, so
    // a table with another layout fails here and the index is rebuilt.
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY, url TEXT NOT NULL, "
                                     "file TEXT NOT NULL, valid_until INTEGER NOT NULL, last_use INTEGER NOT NULL)"))
        && query.exec(QStringLiteral("SELECT key, url, file, valid_until, last_use FROM entries LIMIT 1"));
}

QString MediaFileCache::indexPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kIndexName));
}

QString MediaFileCache::filePath(const QString &key, const QString &extension) const
{
    return m_folder + QStringLiteral("/files/") + key + QLatin1Char('.') + extension;
}

// Does not check that the file exists or that its date still holds; the caller does. The returned
// last use is the new time, not the stored one.
std::optional<MediaFileCache::Entry> MediaFileCache::lookup(const QString &key)
{
    QSqlQuery query = prepared(m_connection, QStringLiteral("SELECT url, file, valid_until FROM entries WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return std::nullopt;
    Entry entry{key, query.value(0).toString(), m_folder + QStringLiteral("/files/") + query.value(1).toString(),
                query.value(2).toLongLong(), m_clock.nowMs()};
    query.finish();
    QSqlQuery touch = prepared(m_connection, QStringLiteral("UPDATE entries SET last_use = ? WHERE key = ?"));
    touch.addBindValue(entry.lastUseMs);
    touch.addBindValue(key);
    touch.exec();
    return entry;
}

void MediaFileCache::record(const QString &key, const QString &url, const QString &extension, qint64 maxAgeMs)
{
    // Only the name is stored, so the folder can move without making the rows wrong.
    const QString file = QFileInfo(filePath(key, extension)).fileName();
    // An entry of the same key under another extension leaves its old file behind otherwise.
    QSqlQuery old = prepared(m_connection, QStringLiteral("SELECT file FROM entries WHERE key = ?"));
    old.addBindValue(key);
    if (old.exec() && old.next() && old.value(0).toString() != file)
        QFile::remove(m_folder + QStringLiteral("/files/") + old.value(0).toString());
    old.finish();
    const qint64 now = m_clock.nowMs();
    QSqlQuery query = prepared(m_connection, QStringLiteral("INSERT OR REPLACE INTO entries (key, url, file, valid_until, "
                                                            "last_use) VALUES (?, ?, ?, ?, ?)"));
    // The row is replaced whole. With the clock at 1000 and a maximum age of 500, it is valid
    // until 1500 and last used at 1000.
    query.addBindValue(key);
    query.addBindValue(url);
    query.addBindValue(file);
    query.addBindValue(now + maxAgeMs);
    query.addBindValue(now);
    query.exec();
    // Not a full sweep: another download may have written its file and not yet recorded it, and
    // that file would be deleted as a stray.
    cleanUp(false);
}

void MediaFileCache::remove(const QString &key)
{
    QSqlQuery query = prepared(m_connection, QStringLiteral("SELECT file FROM entries WHERE key = ?"));
    query.addBindValue(key);
    // The name is read before the row goes, since the row is what tells which file to delete. An
    // unknown key changes nothing.
    if (query.exec() && query.next())
        QFile::remove(m_folder + QStringLiteral("/files/") + query.value(0).toString());
    query.finish();
    QSqlQuery drop = prepared(m_connection, QStringLiteral("DELETE FROM entries WHERE key = ?"));
    drop.addBindValue(key);
    drop.exec();
}

// Keys are gathered first and removed afterwards, so no row is deleted while a query is still
// reading. A key gathered twice does no harm: its second removal finds no row.
void MediaFileCache::cleanUp(bool full)
{
    const QString files = m_folder + QStringLiteral("/files/");
    QStringList doomed;
    QSqlQuery stale = prepared(m_connection, QStringLiteral("SELECT key, file FROM entries WHERE last_use < ?"));
    stale.addBindValue(m_clock.nowMs() - kStalePeriodMs);
    if (stale.exec()) {
        while (stale.next())
            doomed.append(stale.value(0).toString());
    }
    // Skips the 500 most recently used rows and returns the rest: with 502 entries, the two
    // oldest. SQLite accepts OFFSET only after LIMIT, and -1 means no limit. Among equal times the
    // row written later is kept.
    QSqlQuery extra = prepared(m_connection, QStringLiteral("SELECT key FROM entries ORDER BY last_use DESC, rowid DESC "
                                                            "LIMIT -1 OFFSET ?"));
    extra.addBindValue(kMaxEntries);
    if (extra.exec()) {
        while (extra.next())
            doomed.append(extra.value(0).toString());
    }
    QStringList known;
    if (full) {
        QSqlQuery all = prepared(m_connection, QStringLiteral("SELECT key, file FROM entries"));
        if (all.exec()) {
            while (all.next()) {
                const QString file = all.value(1).toString();
                if (QFileInfo::exists(files + file))
                    known.append(file);
                else
                    doomed.append(all.value(0).toString());
            }
        }
    }
    // Comes before the sweep, so the files of dropped entries are already gone when the folder is
    // listed.
    for (const QString &key : std::as_const(doomed))
        remove(key);
    if (full) {
        // Stray files: written before a crash reached the index, or left by a rebuilt index.
        for (const QString &name : QDir(files).entryList(QDir::Files | QDir::Hidden)) {
            if (!known.contains(name))
                QFile::remove(files + name);
        }
    }
}

int MediaFileCache::count() const
{
    QSqlQuery query = prepared(m_connection, QStringLiteral("SELECT COUNT(*) FROM entries"));
    // Also 0 when the query fails.
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}
