#include "base/settingsstore.h"

#include "base/foldersync.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::optional<boost::json::object> parseObject(const QByteArray &bytes)
{
    boost::json::parse_options options;
    // Our own values may nest deeper than the parser's default allows; refusing them would
    // throw the whole map away.
    options.max_depth = 512;
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(
        boost::json::string_view(bytes.constData(), std::size_t(bytes.size())), ec, {}, options);
    if (ec || !value.is_object())
        return std::nullopt;
    return std::move(value.as_object());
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

// One flush: the settings file first, then the backup. Both are attempted even when the first
// fails, so that the freshest map reaches whichever file can take it.
bool writeBoth(const QString &folder, const QString &settings, const QString &backup,
               const std::string &bytes)
{
    QDir().mkpath(folder);
    QString settingsError;
    QString backupError;
    const bool settingsOk = replaceFile(settings, bytes, &settingsError);
    const bool backupOk = replaceFile(backup, bytes, &backupError);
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
        const bool ok = writeBoth(m_folder, m_settings, m_backup, bytes);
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
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return (m_pending && !m_busy) || m_stopping; });
            if (!m_pending || m_busy)
                return;
            const std::string bytes = std::move(*m_pending);
            m_pending.reset();
            m_busy = true;
            lock.unlock();
            const bool ok = writeBoth(m_folder, m_settings, m_backup, bytes);
            lock.lock();
            m_busy = false;
            m_results.push_back(ok);
            lock.unlock();
            m_changed.notify_all();
            m_resultReady();
            lock.lock();
        }
    }

    const QString m_folder;
    const QString m_settings;
    const QString m_backup;
    const std::function<void()> m_resultReady;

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
    if (m_folder.isEmpty())
        return fail(QStringLiteral("no folder for the settings"));
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(m_folder));

    // Opening for writing as well proves that flushes will be able to replace the file. The
    // handle is not kept: every flush replaces the file with a new one.
    QFile settings(settingsPath());
    if (!settings.open(QIODevice::ReadWrite))
        return fail(QStringLiteral("cannot open %1: %2").arg(settings.fileName(), settings.errorString()));
    const QByteArray content = settings.readAll();
    // A read error must not pass for an empty file, which would be overwritten with "{}".
    if (settings.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(settings.fileName(), settings.errorString()));
    settings.close();

    if (!content.isEmpty()) {
        if (auto object = parseObject(content)) {
            m_map = std::move(*object);
            return true;
        }
    }

    // The settings file is new or damaged: take the backup when it holds an object, else start
    // empty. An empty settings file next to a good backup is what an interrupted in-place write
    // of an older version leaves behind, so the backup is not thrown away in that case either.
    QFile backup(backupPath());
    if (backup.open(QIODevice::ReadOnly)) {
        const QByteArray backupContent = backup.readAll();
        if (!backupContent.isEmpty()) {
            if (auto object = parseObject(backupContent))
                m_map = std::move(*object);
        }
    }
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

void SettingsStore::write(std::string_view key, boost::json::value value)
{
    m_map[key] = std::move(value);
    scheduleFlush();
}

void SettingsStore::remove(std::string_view key)
{
    // A plain erase would move the last key into the gap and reorder the file.
    if (m_map.stable_erase(key) == 0)
        return;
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
