#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The persistent key-value store of the display: one JSON object in memory, mirrored to
// "CustomerDisplay.gs" with a backup "CustomerDisplay.bak" beside it.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    static constexpr std::string_view containerName = "CustomerDisplay";
    // The most a settings file may hold. Loading treats a larger file as damaged (it would
    // only be read to fail later), and a write that would make the map larger is refused.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // `folder` holds both files; it is created when missing.
    explicit SettingsStore(QString folder, QObject *parent = nullptr);
    ~SettingsStore() override;

    // The user's documents folder, where the files live in a real run.
    static QString defaultFolder();

    // Reads the settings file. A missing one starts an empty store (both files become "{}"); an
    // empty or damaged one (bad content, not a plain file, over maxFileBytes, unreadable) falls
    // back to the backup. Never blocks on what it finds at the paths. Returns false (with a
    // reason in `error`) only when the folder cannot be had at all.
    bool load(QString *error = nullptr);

    // The value under `key`, or nullptr when absent. Valid until the next write.
    const boost::json::value *read(std::string_view key) const;
    // The text under `key`; nothing when absent or not a text.
    std::optional<std::string> readText(std::string_view key) const;
    const boost::json::object &map() const { return m_map; }

    // Stores at once and schedules one flush for this turn of the event loop; the disk work runs
    // on a writer thread so a slow disk never stalls the display. Refuses, with one log line and
    // no change, what the file could not give back: text that is not valid UTF-8, a number
    // that is not finite, or a map that would grow past maxFileBytes.
    bool write(std::string_view key, boost::json::value value);
    void remove(std::string_view key);

    // Writes the current map to both files now, after any flush already under way, and drops
    // the flush scheduled for this turn (used on the way out).
    void flushNow();
    // Hands this turn's changes to the writer and waits until every flush has reached the disk,
    // but no longer than `limit`: on the way out a hung disk must not keep the program alive.
    // False when the limit ran out first.
    bool flushWithin(std::chrono::milliseconds limit);

    QString settingsPath() const;
    QString backupPath() const;

signals:
    // After each flush reached the disk (or failed: `ok` false).
    void flushed(bool ok);

private:
    class Writer;

    void scheduleFlush();
    void runScheduledFlush();
    void deliverResults();

    QString m_folder;
    boost::json::object m_map;
    // Length of the map's compact JSON, kept up to date by write and remove.
    qint64 m_encodedBytes = 2;
    bool m_flushScheduled = false;
    std::unique_ptr<Writer> m_writer;
};
