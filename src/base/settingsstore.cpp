#include "base/settingsstore.h"

#include "base/foldersync.h"
#include "base/jsonparse.h"
#include "base/storefile.h"
#include "base/threadpolicy.h"
#include "base/utf8.h"

#include <boost/json/serialize.hpp>

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace {

namespace json = boost::json;

// What in `value` a file could not give back (the serializer writes a non-finite number as
// "Infinity" or "NaN", which no JSON reader takes), or nothing.
std::optional<std::string> unstorable(const json::value &value)
{
    switch (value.kind()) {
    case json::kind::string:
        if (!isValidUtf8(value.get_string()))
            return "a text that is not valid UTF-8";
        return std::nullopt;
    case json::kind::double_:
        if (!std::isfinite(value.get_double()))
            return "a number that is not finite";
        return std::nullopt;
    case json::kind::array:
        for (const json::value &element : value.get_array()) {
            if (auto problem = unstorable(element))
                return problem;
        }
        return std::nullopt;
    case json::kind::object:
        for (const auto &member : value.get_object()) {
            if (!isValidUtf8(member.key()))
                return "a key that is not valid UTF-8";
            if (auto problem = unstorable(member.value()))
                return problem;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// A JSON object that the store could write back as it is, or nothing.
std::optional<json::object> parseObject(const QByteArray &bytes)
{
    json::parse_options options;
    // Our own values may nest deeper than the parser's default allows; refusing them would
    // throw the whole map away.
    options.max_depth = 512;
    std::error_code ec;
    json::value value = parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())), ec, {}, options);
    // "1e400" reads as an infinity, which could not be written back.
    if (ec || !value.is_object() || unstorable(value))
        return std::nullopt;
    return std::move(value.get_object());
}

// Bytes of `"key":value` in the compact JSON of the map.
qint64 memberBytes(std::string_view key, const json::value &value)
{
    return qint64(json::serialize(json::string(key)).size() + 1 + json::serialize(value).size());
}

// Replaces `path` as a whole: a reader sees either the old or the new content, never a mix.
// QSaveFile writes a temporary file beside it, syncs it and renames it over the old one; the
// folder is synced afterwards so that the rename itself survives a power cut.
bool replaceFile(const QString &path, const std::string &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QString syncError;
    if (!syncFolder(QFileInfo(path).absolutePath(), &syncError)) {
        *error = QStringLiteral("%1: %2").arg(path, syncError);
        return false;
    }
    return true;
}

// One flush: the settings file first, then the backup. Replaced whole, both are attempted even
// when the first fails, so that the freshest map reaches whichever file can take it. In a folder
// that takes no new files (read-only, its files writable) nothing can be replaced by a rename:
// the files are then rewritten in place, and the backup only after the settings file was, so
// that one of them always holds a whole map.
bool writeBoth(const QString &folder, const QString &settings, const QString &backup,
               const std::string &bytes, std::atomic<bool> &inPlaceLogged)
{
    QDir().mkpath(folder);
    const bool inPlace = QFileInfo(folder).isDir() && !folderTakesNewFiles(folder);
    if (inPlace && !inPlaceLogged.exchange(true))
        qInfo().noquote() << "settings folder" << folder << "takes no new files: the settings are rewritten in place";
    const QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    const auto write = [&](const QString &path, QString *error) {
        return inPlace ? rewriteInPlace(path, data, error) : replaceFile(path, bytes, error);
    };
    QString settingsError;
    QString backupError;
    const bool settingsOk = write(settings, &settingsError);
    bool backupOk = false;
    if (inPlace && !settingsOk)
        backupError = QStringLiteral("%1: kept as it was").arg(backup);
    else
        backupOk = write(backup, &backupError);
    if (settingsOk && backupOk)
        return true;
    QStringList reasons;
    for (const QString &reason : {settingsError, backupError})
        if (!reason.isEmpty())
            reasons << reason;
    qInfo().noquote() << "settings flush failed:" << reasons.join(QStringLiteral("; "));
    return false;
}

} // namespace

// Runs the disk writes of one store, one after another, on a thread of its own. Only encoded
// bytes cross over; the map itself stays on the owner's thread. A flush that has not started
// yet is replaced by a newer one: both hold the whole map, and the newer one is the truth.
class SettingsStore::Writer
{
public:
    Writer(QString folder, QString settings, QString backup, std::function<void()> resultReady)
        : m_folder(std::move(folder)),
          m_settings(std::move(settings)),
          m_backup(std::move(backup)),
          m_resultReady(std::move(resultReady))
    {
    }

    ~Writer() { stop(); }

    void submit(std::string bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending = std::move(bytes);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_changed.notify_all();
    }

    // Writes on the calling thread once the flush under way (if any) is done; a flush not
    // started yet is dropped because these bytes supersede it.
    bool writeNow(const std::string &bytes)
    {
        std::unique_lock lock(m_mutex);
        m_pending.reset();
        m_changed.wait(lock, [this] { return !m_busy; });
        m_busy = true;
        lock.unlock();
        const bool ok = writeBoth(m_folder, m_settings, m_backup, bytes, m_inPlaceLogged);
        lock.lock();
        m_busy = false;
        lock.unlock();
        m_changed.notify_all();
        return ok;
    }

    // True once nothing is pending or being written, false when `deadline` came first.
    bool waitIdle(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_until(lock, deadline, [this] { return !m_pending && !m_busy; });
    }

    std::optional<bool> takeResult()
    {
        std::lock_guard lock(m_mutex);
        if (m_results.empty())
            return std::nullopt;
        const bool ok = m_results.front();
        m_results.pop_front();
        return ok;
    }

    // Finishes the pending flush, if any, and ends the thread.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        // Writing the files waits for the disk, not for the screen: where the writer and the
        // screen share a core, the screen goes first. A newer flush replaces one not started.
        runAsBackgroundWork(kWriterNice);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return (m_pending && !m_busy) || m_stopping; });
            if (!m_pending || m_busy)
                return;
            const std::string bytes = std::move(*m_pending);
            m_pending.reset();
            m_busy = true;
            lock.unlock();
            const bool ok = writeBoth(m_folder, m_settings, m_backup, bytes, m_inPlaceLogged);
            lock.lock();
            m_busy = false;
            m_results.push_back(ok);
            lock.unlock();
            m_changed.notify_all();
            m_resultReady();
            lock.lock();
        }
    }

    static constexpr int kWriterNice = 10;

    const QString m_folder;
    const QString m_settings;
    const QString m_backup;
    const std::function<void()> m_resultReady;
    std::atomic<bool> m_inPlaceLogged = false;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::string> m_pending;
    std::deque<bool> m_results;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

SettingsStore::SettingsStore(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder))
{
    m_writer = std::make_unique<Writer>(m_folder, settingsPath(), backupPath(), [this] {
        // Posted to this object's thread; the writer is joined before this object dies, and
        // Qt drops events still queued for an object when it is destroyed.
        QMetaObject::invokeMethod(this, &SettingsStore::deliverResults, Qt::QueuedConnection);
    });
}

SettingsStore::~SettingsStore()
{
    if (m_flushScheduled) {
        m_flushScheduled = false;
        m_writer->writeNow(boost::json::serialize(m_map));
    }
    m_writer->stop();
}

QString SettingsStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SettingsStore::settingsPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(containerName.data(), qsizetype(containerName.size()))
                                   + QStringLiteral(".gs"));
}

QString SettingsStore::backupPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(containerName.data(), qsizetype(containerName.size()))
                                   + QStringLiteral(".bak"));
}

bool SettingsStore::load(QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    m_map = {};
    m_encodedBytes = 2;
    if (m_folder.isEmpty())
        return fail(QStringLiteral("no folder for the settings"));
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(m_folder));

    // The handle is not kept: every flush replaces the file with a new one.
    const StoreFileRead settings = readStoreFile(settingsPath(), maxFileBytes);
    if (settings.status == StoreFileRead::Status::Missing) {
        // A removed settings file starts the display afresh (it pairs anew); the backup follows.
        flushNow();
        return true;
    }
    if (settings.status == StoreFileRead::Status::Read && !settings.bytes.isEmpty()) {
        if (auto object = parseObject(settings.bytes)) {
            m_map = std::move(*object);
            m_encodedBytes = qint64(json::serialize(m_map).size());
            return true;
        }
    }

    // The settings file is empty or damaged: take the backup when it holds an object, else start
    // empty. An empty settings file next to a good backup is what a write cut off in place
    // leaves behind, so the backup is not thrown away in that case either.
    if (!settings.bytes.isEmpty() || settings.status == StoreFileRead::Status::Damaged) {
        const QString why = settings.status == StoreFileRead::Status::Damaged
                                ? settings.reason
                                : QStringLiteral("not a JSON object that can be kept");
        qInfo().noquote() << "settings file" << settingsPath() << "is damaged (" + why + "); taking the backup";
    }
    const StoreFileRead backup = readStoreFile(backupPath(), maxFileBytes);
    if (backup.status == StoreFileRead::Status::Read && !backup.bytes.isEmpty()) {
        if (auto object = parseObject(backup.bytes))
            m_map = std::move(*object);
    }
    m_encodedBytes = qint64(json::serialize(m_map).size());
    flushNow();
    return true;
}

const boost::json::value *SettingsStore::read(std::string_view key) const
{
    return m_map.if_contains(key);
}

std::optional<std::string> SettingsStore::readText(std::string_view key) const
{
    const boost::json::value *value = read(key);
    if (!value || !value->is_string())
        return std::nullopt;
    const boost::json::string &text = value->get_string();
    return std::string(text.data(), text.size());
}

bool SettingsStore::write(std::string_view key, boost::json::value value)
{
    const auto refuse = [&](const QString &why) {
        qInfo().noquote() << "settings:" << QString::fromUtf8(key.data(), qsizetype(key.size()))
                          << "not stored:" << why;
        return false;
    };
    if (!isValidUtf8(key))
        return refuse(QStringLiteral("a key that is not valid UTF-8"));
    if (const std::optional<std::string> problem = unstorable(value))
        return refuse(QString::fromStdString(*problem));
    const json::value *old = m_map.if_contains(key);
    const qint64 grown = m_encodedBytes + memberBytes(key, value)
                         - (old ? memberBytes(key, *old) : (m_map.empty() ? 0 : -1)); // -1: its comma
    if (grown > maxFileBytes)
        return refuse(QStringLiteral("the settings would take %1 bytes, more than %2").arg(grown).arg(maxFileBytes));
    m_map[key] = std::move(value);
    m_encodedBytes = grown;
    scheduleFlush();
    return true;
}

void SettingsStore::remove(std::string_view key)
{
    const json::value *old = m_map.if_contains(key);
    if (!old)
        return;
    const qint64 shrunk = m_encodedBytes - memberBytes(key, *old) - (m_map.size() > 1 ? 1 : 0);
    // A plain erase would move the last key into the gap and reorder the file.
    m_map.stable_erase(key);
    m_encodedBytes = shrunk;
    scheduleFlush();
}

void SettingsStore::scheduleFlush()
{
    if (!m_flushScheduled) {
        m_flushScheduled = true;
        QMetaObject::invokeMethod(this, &SettingsStore::runScheduledFlush, Qt::QueuedConnection);
    }
}

void SettingsStore::runScheduledFlush()
{
    if (!m_flushScheduled)
        return; // flushNow already wrote this turn's changes
    m_flushScheduled = false;
    m_writer->submit(boost::json::serialize(m_map));
}

void SettingsStore::flushNow()
{
    m_flushScheduled = false;
    const bool ok = m_writer->writeNow(boost::json::serialize(m_map));
    // Report the background flushes that finished before this one first, in order.
    deliverResults();
    emit flushed(ok);
}

bool SettingsStore::flushWithin(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (m_flushScheduled) {
        m_flushScheduled = false;
        m_writer->submit(boost::json::serialize(m_map));
    }
    return m_writer->waitIdle(deadline);
}

void SettingsStore::deliverResults()
{
    // One at a time: a receiver may call flushNow, which delivers the rest before its own.
    while (const std::optional<bool> ok = m_writer->takeResult())
        emit flushed(*ok);
}
