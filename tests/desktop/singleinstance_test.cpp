/*
 * Checks that one folder has one running instance, and that a later start can ask that instance to
 * show its window. Most tests play both sides inside one process, with several objects on the same
 * folder. The test of a crashed owner needs a real second process, which is killed so that its
 * lock and socket file stay behind. Requests arrive through the event loop, so the tests wait with
 * qWaitFor before counting them.
 */
#include "desktop/singleinstance.h"

#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

// A process that holds the lock of a folder until it is killed (lockholder.cpp).
class LockHolder
{
public:
    explicit LockHolder(const QString &folder)
    {
        m_process.start(QStringLiteral(LOCK_HOLDER_PATH), {folder});
        // The holder prints "locked" only after its claim has succeeded, so a true result means
        // that the lock is held, not merely that the process runs.
        m_started = m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000)
                    && m_process.readLine().trimmed() == "locked";
    }
    ~LockHolder() { kill(); }
    bool started() const { return m_started; }
    void kill()
    {
        // Lets the destructor run after a test has already killed the process.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill(); // SIGKILL: no clean-up of the lock or the socket file
        // Waits until the process is gone, so that the next claim does not meet a live owner.
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    bool m_started = false;
};

TEST(SingleInstanceTest, ASecondStartFindsTheFirstAndAsksItToShowItsWindow)
{
    TempHome home;
    SingleInstance first(home.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    int showRequests = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++showRequests; });

    SingleInstance second(home.path());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::AlreadyRunning);
    EXPECT_TRUE(second.askRunningToShow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, 5000));
}

TEST(SingleInstanceTest, ALockLeftByAKilledProcessDoesNotBlockTheNextStart)
{
    TempHome home;
    LockHolder holder(home.path());
    ASSERT_TRUE(holder.started());
    {
        SingleInstance whileAlive(home.path());
        EXPECT_EQ(whileAlive.claim(), SingleInstance::Claim::AlreadyRunning);
    }
    // A display runs for weeks: however old its lock, it is not stale while it lives.
    QFile lock(SingleInstance(home.path()).lockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // Sets the lock's age to three days. If age alone made a lock stale, the next claim would take
    // it from a live process.
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    lock.close();
    {
        SingleInstance afterAWhile(home.path());
        EXPECT_EQ(afterAWhile.claim(), SingleInstance::Claim::AlreadyRunning);
    }

    holder.kill();
    SingleInstance next(home.path());
    ASSERT_EQ(next.claim(), SingleInstance::Claim::First);
    // The killed one's socket file is taken over too: a later start still reaches this one.
    int showRequests = 0;
    QObject::connect(&next, &SingleInstance::showRequested, [&] { ++showRequests; });
    SingleInstance later(home.path());
    EXPECT_EQ(later.claim(), SingleInstance::Claim::AlreadyRunning);
    EXPECT_TRUE(later.askRunningToShow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, 5000));
}

TEST(SingleInstanceTest, ReleasingLeavesNoSocketOrLockFileAndFreesTheFolder)
{
    TempHome home;
    SingleInstance first(home.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    // On Unix, Qt puts the socket of a server with a plain name into the temporary folder.
    const QString socketFile = QDir(QDir::tempPath()).filePath(first.serverName());
    ASSERT_TRUE(QFile::exists(socketFile));
    ASSERT_TRUE(QFile::exists(first.lockPath()));

    first.release();
    EXPECT_FALSE(QFile::exists(socketFile));
    EXPECT_FALSE(QFile::exists(first.lockPath()));
    // The first object still exists here, so it is release() and not the destructor that frees the
    // folder.
    SingleInstance next(home.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
}

TEST(SingleInstanceTest, OnlyTheShowRequestShowsAnythingElseIsIgnored)
{
    TempHome home;
    SingleInstance first(home.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    int showRequests = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++showRequests; });

    // Covers a wrong word, wrong case, a missing line end, extra words, 200 bytes without a line
    // end, and an empty line.
    const QByteArray hostile[] = {"hello\n", "SHOW\n", "show", "show show\n", QByteArray(200, 's'), "\n"};
    for (const QByteArray &bytes : hostile) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        QLocalSocket socket;
        socket.connectToServer(first.serverName());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        // The server hangs up on every request, answered or not (or after its time-out).
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
        // Counted only after the hang-up, when the server is done with the request.
        EXPECT_EQ(showRequests, 0);
    }

    // A proper request after all the ignored ones must still get through.
    SingleInstance second(home.path());
    EXPECT_TRUE(second.askRunningToShow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return showRequests == 1; }, 5000)) << "still listening";
}

} // namespace
