#include "desktop/leaving.h"

#include "base/settingsstore.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <csignal>

namespace {

// SIGTERM (a logout, a service manager) and SIGINT (Ctrl-C) take the road of "Exit": a write
// still waiting for its flush reaches the disk, then the process ends with exit code 0.
TEST(LeavingTest, TermAndIntFlushThePendingWriteThenEndWithZero)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempHome home;
        SettingsStore settings(home.path());
        ASSERT_TRUE(settings.load());
        std::vector<int> endedWith;
        Leaving leaving(settings, [&](int code) { endedWith.push_back(code); });
        ASSERT_TRUE(leaving.watchSignals());

        settings.write("FONT_CONFIG", boost::json::object{{"itemName", "22.0"}});
        ASSERT_EQ(::raise(signal), 0);
        // Nothing but the event loop runs the road, so the write is still pending when it starts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !endedWith.empty(); }, 5000));
        EXPECT_EQ(endedWith, std::vector<int>{0});

        QFile file(settings.settingsPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(R"({"FONT_CONFIG":{"itemName":"22.0"}})"));
    }
}

TEST(LeavingTest, OnlyOneWatcherOfTheSignalsAtATime)
{
    TempHome home;
    SettingsStore settings(home.path());
    ASSERT_TRUE(settings.load());
    auto noExit = [](int) {};
    {
        Leaving first(settings, noExit);
        ASSERT_TRUE(first.watchSignals());
        Leaving second(settings, noExit);
        EXPECT_FALSE(second.watchSignals());
    }
    Leaving afterwards(settings, noExit);
    EXPECT_TRUE(afterwards.watchSignals()) << "released when the first one went";
}

} // namespace
