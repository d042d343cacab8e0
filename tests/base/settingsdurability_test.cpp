// The settings store killed (SIGKILL) at random moments while it writes: after each kill both
// files still hold a JSON object and nothing that was reported flushed is lost.
#include "base/settingsstore.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <optional>
#include <string>

namespace {

std::optional<boost::json::object> fileObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    boost::json::error_code ec;
    const QByteArray bytes = file.readAll();
    boost::json::parse_options options;
    options.max_depth = 512;
    boost::json::value value =
        boost::json::parse(boost::json::string_view(bytes.constData(), std::size_t(bytes.size())), ec, {}, options);
    if (ec || !value.is_object())
        return std::nullopt;
    return std::move(value.as_object());
}

// The last "flushed N" the writer printed, or 0.
std::int64_t lastFlushed(const QByteArray &output)
{
    std::int64_t last = 0;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("flushed "))
            last = line.mid(8).toLongLong();
    }
    return last;
}

TEST(SettingsDurability, SurvivesKillsAtRandomMomentsOfWriting)
{
    constexpr int Kills = 50;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The same moments every run, as far as the scheduler allows.
    QRandomGenerator random(15);

    std::int64_t flushedSoFar = 0;
    for (int round = 0; round < Kills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(CD_SETTINGS_WRITER), {folder.path()});
        ASSERT_TRUE(writer.waitForStarted(10000));
        // Once it has loaded and flushed once, it is always in the middle of a flush.
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
        QByteArray output = writer.readAllStandardOutput();
        QThread::msleep(random.bounded(0, 40));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAllStandardError().toStdString();
        output += writer.readAllStandardOutput();
        const std::int64_t flushed = lastFlushed(output);
        ASSERT_GT(flushed, flushedSoFar) << "the writer reported no flush";
        flushedSoFar = flushed;

        SettingsStore probe(folder.path());
        const auto settings = fileObject(probe.settingsPath());
        const auto backup = fileObject(probe.backupPath());
        ASSERT_TRUE(settings) << "the settings file is damaged";
        ASSERT_TRUE(backup) << "the backup is damaged";
        // Every flush writes both files, so both hold at least what was reported flushed.
        for (const auto &object : {settings, backup}) {
            const boost::json::value *seq = object->if_contains("seq");
            ASSERT_TRUE(seq && seq->is_int64());
            EXPECT_GE(seq->as_int64(), flushedSoFar);
        }
        ASSERT_TRUE(probe.load());
        const boost::json::value *seq = probe.read("seq");
        ASSERT_TRUE(seq && seq->is_int64());
        ASSERT_GE(seq->as_int64(), flushedSoFar);
        for (std::int64_t n = 1; n <= flushedSoFar; ++n) {
            const boost::json::value *kept = probe.read("w" + std::to_string(n));
            ASSERT_TRUE(kept && kept->is_int64() && kept->as_int64() == n) << "w" << n << " lost";
        }
    }
}

} // namespace
