/*
 * Runs a real SettingsStore on a temporary folder and compares its map and its two files, the
 * settings file and the backup, after loading, writing, flushing and destruction. The fixture
 * builds the stores and records the result of each flushed signal, so a test can check how many
 * flushes took place and whether they succeeded. A write changes the map at once and reaches the
 * disk later through the event loop, so tests either pump events or call flushNow or flushWithin.
 * Failures are provoked with odd things at the settings path, blocked paths, and a child process
 * bound by file permissions.
 */
#include "base/settingsstore.h"

#include "support/rununtil.h"
#include "support/tempfolder.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace json = boost::json;

// Gives nothing when the path cannot be opened for reading, so that a missing file stays distinct
// from an empty one, which gives "".
std::optional<std::string> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

// Removes what lies at the path before writing, so content never goes through an older link or
// into an older file. With no content given, the path is simply left missing.
void putFile(const QString &path, const std::optional<std::string> &content)
{
    QFile::remove(path);
    if (!content)
        return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content->data(), qint64(content->size())), qint64(content->size()));
}

// Lets queued work run for a while, to catch flushes that should not happen.
void settle(int ms = 100)
{
    // The condition never holds, so the wait can end only by its time limit.
    runUntil([] { return false; }, ms);
}

// For expected values in the tests: text that is not valid JSON makes the parser throw, which
// fails the test instead of comparing against something empty.
boost::json::object objectOf(const std::string &json)
{
    return boost::json::parse(json).as_object();
}

// Two boost::json objects compare equal whatever the order of their keys, so a test that cares
// about order has to compare this list as well.
std::vector<std::string> keysOf(const boost::json::object &object)
{
    std::vector<std::string> keys;
    for (const auto &entry : object)
        keys.emplace_back(entry.key());
    return keys;
}

// Shared ground for the store tests. Stores made here append their flush results to one list, so a
// test that makes several stores sees them all in it, and has to clear the list, or go through
// loadedStore, before it counts anew.
class SettingsStoreTest : public ::testing::Test
{
protected:
    // A folder that does not exist yet, as on a first run.
    QString folder() const { return home.file(QStringLiteral("Documents")); }

    // Connects before load is called, so that a flush made by the load itself is recorded too. The
    // slot writes into the fixture, which therefore has to outlive the store; the tests hold their
    // stores as locals.
    std::unique_ptr<SettingsStore> makeStore()
    {
        auto store = std::make_unique<SettingsStore>(folder());
        QObject::connect(store.get(), &SettingsStore::flushed, [this](bool ok) { flushes.push_back(ok); });
        return store;
    }

    // Loading from a folder without a settings file writes "{}" and reports that flush. The list
    // is cleared afterwards, so the counts in a test start with its own writes.
    std::unique_ptr<SettingsStore> loadedStore()
    {
        auto store = makeStore();
        QString error;
        EXPECT_TRUE(store->load(&error)) << error.toStdString();
        flushes.clear();
        return store;
    }

    // The count is the total since the list was last cleared, not the number of further flushes:
    // after waitForFlushes(1), the next flush is awaited with 2. More flushes than asked for also
    // satisfy it, so tests compare the whole list afterwards.
    bool waitForFlushes(std::size_t count)
    {
        return runUntil([&] { return flushes.size() >= count; });
    }

    // Compares the raw bytes, so key order, spacing and leftovers from a longer older text all
    // count.
    void expectBothFiles(const SettingsStore &store, const std::string &content)
    {
        EXPECT_EQ(readFile(store.settingsPath()), content);
        EXPECT_EQ(readFile(store.backupPath()), content);
    }

    TempHome home;
    // One entry for each flushed signal, in the order they came; true means the flush succeeded.
    std::vector<bool> flushes;
};

// --- Loading and recovery ---------------------------------------------------------------

TEST_F(SettingsStoreTest, LoadRecoversFromEveryKindOfSettingsAndBackupFile)
{
    // Picks the outcome expected in the switch below, where Empty and Damaged share one branch.
    enum class Main { Valid, Missing, Empty, Damaged };
    struct MainCase
    {
        const char *name;
        std::optional<std::string> content;
        Main kind;
    };
    struct BackupCase
    {
        const char *name;
        std::optional<std::string> content;
        std::string mapIfUsed; // what the store holds when it has to fall back on this backup
    };
    // No content means no file. The random bytes are given with their length of 8 because they
    // contain a zero byte, at which a plain C string would end.
    const std::vector<MainCase> mains = {
        {"missing", std::nullopt, Main::Missing},
        {"empty", "", Main::Empty},
        {"an array", "[]", Main::Damaged},
        {"random bytes", std::string("\x8a\x01\xc3zq\x00\x7f{", 8), Main::Damaged},
        {"invalid UTF-8", "\xff\xfe{}", Main::Damaged},
        {"invalid UTF-8 inside a text", "{\"KEY\":\"\xc3\x28\"}", Main::Damaged},
        {"truncated object", "{\"KEY\":\"7\",\"RES", Main::Damaged},
        // Not compact, so a rewrite would show.
        {"an object", "{\"KEY\": \"7\"}", Main::Valid},
    };
    // A backup that holds no JSON object counts as an empty map: valid JSON such as null or a text
    // is of no more use here than garbage.
    const std::vector<BackupCase> backups = {
        {"missing", std::nullopt, "{}"},
        {"empty", "", "{}"},
        {"null", "null", "{}"},
        {"an object", "{\"RES_ID\":\"42\"}", "{\"RES_ID\":\"42\"}"},
        {"garbage", "{\"RES_ID\":", "{}"},
        {"a text", "\"42\"", "{}"},
    };

    // Each settings file is tried with each backup, 8 by 6 combinations, because the right outcome
    // depends on both.
    for (const MainCase &main : mains) {
        for (const BackupCase &backup : backups) {
            SCOPED_TRACE(std::string("settings file ") + main.name + ", backup " + backup.name);
            QDir(folder()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder()));
            flushes.clear();
            auto store = makeStore();
            putFile(store->settingsPath(), main.content);
            putFile(store->backupPath(), backup.content);

            QString error;
            ASSERT_TRUE(store->load(&error)) << error.toStdString();

            switch (main.kind) {
            // A good settings file is left byte for byte as it was, and so is the backup beside
            // it, even a broken one. The space after the colon in the test content would vanish if
            // the store wrote its map out again.
            case Main::Valid:
                EXPECT_EQ(store->map(), objectOf("{\"KEY\":\"7\"}"));
                EXPECT_EQ(readFile(store->settingsPath()), main.content);
                EXPECT_EQ(readFile(store->backupPath()), backup.content);
                EXPECT_TRUE(flushes.empty());
                break;
            case Main::Missing:
                // A removed settings file re-pairs the display: the backup goes too.
                EXPECT_EQ(store->map(), objectOf("{}"));
                expectBothFiles(*store, "{}");
                // No events are processed between the load and this check, so the rewrite has to
                // be done and reported by the time load returns.
                EXPECT_EQ(flushes, std::vector<bool>{true});
                break;
            case Main::Empty:
                // An empty settings file with a good backup beside it is what a write cut off
                // in place leaves: the backup is kept, not overwritten with "{}".
            case Main::Damaged:
                // For example, the truncated settings file beside the backup {"RES_ID":"42"} gives
                // that map in memory and in both files, while beside the garbage backup it gives
                // {}.
                EXPECT_EQ(store->map(), objectOf(backup.mapIfUsed));
                expectBothFiles(*store, backup.mapIfUsed);
                EXPECT_EQ(flushes, std::vector<bool>{true});
                break;
            }
        }
    }
}

// The counterpart of the recovery test: bad files are survived, but with no path at all, or a
// plain file where the folder should be, load returns false and fills in the error text.
TEST_F(SettingsStoreTest, LoadFailsOnlyWhenTheFolderCannotBeHad)
{
    struct Case
    {
        const char *name;
        std::function<QString()> prepare; // returns the folder to give the store
    };
    const std::vector<Case> cases = {
        {"no folder", [] { return QString(); }},
        {"folder path is a file",
         [&] {
             putFile(home.file(QStringLiteral("plain")), "x");
             return home.file(QStringLiteral("plain"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStore store(c.prepare());
        QString error;
        EXPECT_FALSE(store.load(&error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// --- Files that are not what they should be ----------------------------------------------

// Runs `body` in a child process that file permissions bind (under the "nobody" ids when the
// tests run as root) and returns its exit code.
int runBoundByPermissions(const std::function<int()> &body)
{
    // A failed expectation in the child would not reach the parent's test result, so the body has
    // to report through its exit code. The group is changed before the user, because a process
    // that has given up root may no longer change its group. _exit skips the exit handlers and
    // stream buffers inherited from the parent. A result of 100 means the ids could not be
    // changed, and -1 that the fork or the wait failed or a signal ended the child.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the debug lines that contain `needle` while it lives.
class LogCount
{
public:
    // A Qt message handler is a plain function pointer, so the lambda can capture nothing and the
    // needle and count have to be static. Two of these must therefore not be alive at once. While
    // one lives, messages go no further than this handler; the destructor puts the previous one
    // back.
    explicit LogCount(const char *needle)
    {
        s_needle = needle;
        s_count = 0;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &line) {
            if (line.contains(QLatin1String(s_needle)))
                ++s_count;
        });
    }
    ~LogCount() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    static inline const char *s_needle = "";
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

TEST_F(SettingsStoreTest, EveryKindOfSettingsFileStartsAndKeepsTheSettingsOverARestart)
{
    // The two texts differ in RES_ID alone. Both are compact and in insertion order, as the store
    // writes them, so they can be compared with the files directly.
    const std::string good = R"({"KEY":"7","RES_ID":"42","FONT_CONFIG":{"itemName":"18.0"}})";
    const std::string written = R"({"KEY":"7","RES_ID":"43","FONT_CONFIG":{"itemName":"18.0"}})";
    const double inf = std::numeric_limits<double>::infinity();
    // One kind of thing found at the settings path, what is done with the store afterwards, and
    // what must be left in memory and on disk.
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> place; // what lies at the settings path
        // What the running display then asks of the store; false when it was not as expected.
        std::function<bool(SettingsStore &)> use;
        std::string map;                         // after the start, and again after a restart
        std::optional<std::string> settingsFile; // nothing: the path holds no plain file
        bool boundByPermissions = false;
    };
    // The text is captured by value, since the function is called long after the argument is gone.
    const auto content = [](std::string text) { return [text](const QString &path) { putFile(path, text); }; };
    const auto nothing = [](SettingsStore &) { return true; };
    // A good backup lies beside each of these. Apart from the missing file, which gives an empty
    // map, whatever cannot be read as settings has to lead to that backup, and the file holding
    // 1e400 must not let its "KEY":"8" through. The folder case has no expected settings file, as
    // that path is not checked for content there.
    const std::vector<Case> cases = {
        {"missing", [](const QString &) {}, nothing, "{}", "{}"},
        {"empty", content(""), nothing, good, good},
        {"corrupt", content(R"({"KEY":"7","RES)"), nothing, good, good},
        {"holding a number beyond any double", content(R"({"KEY":"8","X":1e400})"), nothing, good, good},
        {"a folder", [](const QString &path) { QDir().mkpath(path + QStringLiteral("/inside")); }, nothing, good,
         std::nullopt},
        {"a FIFO",
         [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         nothing, good, good},
        {"a dangling symlink",
         [](const QString &path) { ASSERT_TRUE(QFile::link(path + QStringLiteral(".gone"), path)); }, nothing,
         good, good},
        {"a symlink loop",
         [](const QString &path) {
             // The settings path points to the .loop name and that one points back, so following
             // either link never reaches a file.
             ASSERT_TRUE(QFile::link(path + QStringLiteral(".loop"), path));
             ASSERT_TRUE(QFile::link(path, path + QStringLiteral(".loop")));
         },
         nothing, good, good},
        {"a huge sparse file",
         [](const QString &path) {
             // Growing the file without writing gives it a size of 30 GiB while, on file systems
             // with sparse files, it takes up next to no disk space. Reading it whole would need
             // that much memory.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(30LL << 30));
         },
         nothing, good, good},
        {"good, in a read-only folder", content(good),
         [](SettingsStore &store) {
             // Two flushes are made with different values, and both must succeed although the
             // folder takes no new files. The message about rewriting in place must still appear
             // once, not once for each flush.
             LogCount inPlace("rewritten in place");
             bool flushedOk = true;
             QObject::connect(&store, &SettingsStore::flushed, [&](bool ok) { flushedOk = flushedOk && ok; });
             store.write("RES_ID", "41");
             store.flushNow();
             store.write("RES_ID", "43");
             store.flushNow();
             return flushedOk && inPlace.count() == 1;
         },
         written, written, true},
        {"good, then a pairing code that is not UTF-8", content(good),
         [](SettingsStore &store) {
             // The literal is split before the 7 because "\xfe7" would be read as one longer hex
             // escape. The first call has the bad bytes in the value, the second in the key.
             const bool refused = !store.write("KEY", "\xff\xfe" "7") && !store.write("\xc3(", "7");
             store.flushNow();
             return refused;
         },
         good, good},
        {"good, then numbers that are not finite", content(good),
         [inf](SettingsStore &store) {
             // The infinity sits inside an object and the NaN inside an array, so a check of the
             // top-level value alone would miss both. The flush that follows must leave the file
             // as it was.
             const bool refused = !store.write("FONT_CONFIG", json::object{{"itemName", inf}}) &&
                                  !store.write("X", json::array{1, std::nan("")});
             store.flushNow();
             return refused;
         },
         good, good},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        const QString settingsPath = QDir(folder()).filePath(QStringLiteral("CustomerDisplay.gs"));
        const QString backupPath = QDir(folder()).filePath(QStringLiteral("CustomerDisplay.bak"));
        putFile(backupPath, good);
        c.place(settingsPath);

        // Written to run in this process or in the forked child, so it answers with a number: 1
        // when loading failed, 2 when the loaded map was wrong, 3 when the later use went wrong.
        // The map is compared before use is called, which is why the read-only case expects the
        // old values here and the new ones afterwards. The store is destroyed before the result is
        // handed back.
        const auto start = [&] {
            SettingsStore store(folder());
            if (!store.load())
                return 1;
            // What loading gives: the settings file's map, or the backup's, or nothing when the
            // settings file was removed.
            if (store.map() != objectOf(c.map == "{}" ? "{}" : good))
                return 2;
            return c.use(store) ? 0 : 3;
        };
        if (c.boundByPermissions) {
            // When the tests run as root, the child runs under other ids, so the permissions for
            // others decide: it may write both files and pass through the folders, but create
            // nothing in them.
            for (const QString &path : {settingsPath, backupPath})
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther);
            const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther;
            QFile::setPermissions(home.path(), readOnly | QFileDevice::WriteOwner);
            QFile::setPermissions(folder(), readOnly);
            EXPECT_EQ(runBoundByPermissions(start), 0);
            // The owner's write permission comes back before anything else, as the folder has to
            // be emptied and removed later.
            QFile::setPermissions(folder(), readOnly | QFileDevice::WriteOwner);
            EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2) << "no file was created";
        } else {
            EXPECT_EQ(start(), 0);
        }
        EXPECT_EQ(readFile(backupPath), c.map);
        if (c.settingsFile) {
            EXPECT_EQ(readFile(settingsPath), *c.settingsFile);
        }

        // A second start finds what the first one left and must neither lose nor rewrite any of
        // it.
        SettingsStore restarted(folder());
        ASSERT_TRUE(restarted.load());
        EXPECT_EQ(restarted.map(), objectOf(c.map));
        EXPECT_EQ(readFile(backupPath), c.map);
        if (c.settingsFile) {
            EXPECT_EQ(readFile(settingsPath), *c.settingsFile);
        }
    }
}

// Fills the map to the exact byte and checks both sides of the limit. The fixed part
// {"KEY":"7","":""} takes 17 bytes and the key 35, so the text may have maxFileBytes - 52
// characters; an x needs no escaping and counts as one byte.
TEST_F(SettingsStoreTest, TheMapStopsGrowingAtTheFileBound)
{
    auto store = loadedStore();
    store->write("KEY", "7");
    const std::string key = "CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_1";
    // {"KEY":"7","<key>":"<text>"} is exactly the bound.
    const std::size_t room = std::size_t(SettingsStore::maxFileBytes) - std::string(R"({"KEY":"7","":""})").size() - key.size();
    // One character too many is refused outright: nothing is cut short, and the key does not
    // appear in the map.
    EXPECT_FALSE(store->write(key, json::string(room + 1, 'x')));
    EXPECT_EQ(store->read(key), nullptr);
    ASSERT_TRUE(store->write(key, json::string(room, 'x')));
    store->flushNow();
    EXPECT_EQ(QFileInfo(store->settingsPath()).size(), SettingsStore::maxFileBytes);
    EXPECT_FALSE(store->write("RES_ID", "4")) << "one more key would not fit";
    store->remove(key);
    EXPECT_TRUE(store->write("RES_ID", "4")) << "removing makes room again";
    store->flushNow();
    expectBothFiles(*store, R"({"KEY":"7","RES_ID":"4"})");

    auto reloaded = loadedStore();
    EXPECT_EQ(reloaded->map(), objectOf(R"({"KEY":"7","RES_ID":"4"})"));
}

// --- Flushing -----------------------------------------------------------------------------

TEST_F(SettingsStoreTest, WritesInOneTurnShareOneFlushInInsertionOrder)
{
    auto store = loadedStore();
    store->write("RES_ID", "42");
    store->write("KEY", "7");
    store->write("FONT_CONFIG", boost::json::object{{"title", "18.0"}});

    EXPECT_EQ(store->readText("KEY"), "7") << "reads see a write at once";
    // The "{}" is what loading wrote on this first run. No events have been processed since the
    // writes, so nothing newer can be there yet.
    EXPECT_EQ(readFile(store->settingsPath()), "{}") << "a write only schedules the flush";

    ASSERT_TRUE(waitForFlushes(1));
    // The wait above ends with the first flush; this gives a second, unwanted one time to show up.
    settle();
    EXPECT_EQ(flushes, std::vector<bool>{true});
    expectBothFiles(*store, R"({"RES_ID":"42","KEY":"7","FONT_CONFIG":{"title":"18.0"}})");
}

TEST_F(SettingsStoreTest, ShorterMapLeavesNoTrailingBytes)
{
    auto store = loadedStore();
    store->write("KEY", "7");
    store->write("CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_42", boost::json::string(4000, 'x'));
    ASSERT_TRUE(waitForFlushes(1));

    // The file has to shrink from over 4000 bytes to 11; bytes left over behind the new text would
    // spoil the comparison.
    store->remove("CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_42");
    ASSERT_TRUE(waitForFlushes(2));
    EXPECT_EQ(flushes, (std::vector<bool>{true, true}));
    expectBothFiles(*store, R"({"KEY":"7"})");
}

TEST_F(SettingsStoreTest, FlushNowWritesAtOnceAndReplacesTheScheduledFlush)
{
    auto store = loadedStore();
    store->write("KEY", "7");
    store->flushNow();

    expectBothFiles(*store, R"({"KEY":"7"})");
    EXPECT_EQ(flushes, std::vector<bool>{true});
    // The write had already scheduled a flush. It must not run as well now that flushNow has done
    // its work, or the list would grow to two.
    settle();
    EXPECT_EQ(flushes, std::vector<bool>{true});
}

TEST_F(SettingsStoreTest, NoOlderFlushLandsAfterFlushNow)
{
    // The background flush of the first write may still be running or waiting when flushNow
    // writes the newer map; whatever the timing, the newer map must be what stays on disk.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QDir(folder()).removeRecursively();
        auto store = loadedStore();
        store->write("KEY", "7");
        // A big first flush that is slow to write, then a small one that would be quick.
        store->write("CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_42", boost::json::string(2 << 20, 'x'));
        QCoreApplication::processEvents(); // hands the first flush to the writer
        // Varying head starts let the writer be idle, busy, or done when flushNow comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        // From here on the big text is out of date: should it turn up on disk in the end, an older
        // flush has overtaken the newer one.
        store->remove("CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_42");
        store->write("RES_ID", "42");
        store->flushNow();
        store.reset(); // waits for the writer
        EXPECT_EQ(readFile(QDir(folder()).filePath(QStringLiteral("CustomerDisplay.gs"))),
                  R"({"KEY":"7","RES_ID":"42"})");
        EXPECT_EQ(readFile(QDir(folder()).filePath(QStringLiteral("CustomerDisplay.bak"))),
                  R"({"KEY":"7","RES_ID":"42"})");
    }
}

// Covers both places a write can be when the store goes away: no events processed yet, so the
// flush has not begun, or already given to the writer. The path is fetched beforehand because the
// store cannot be asked after the reset.
TEST_F(SettingsStoreTest, DestroyingTheStoreKeepsAPendingWrite)
{
    struct Case
    {
        const char *name;
        bool handedToWriter;
    };
    for (const Case &c : {Case{"still scheduled", false}, Case{"handed to the writer", true}}) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        auto store = loadedStore();
        const QString path = store->settingsPath();
        store->write("KEY", "7");
        if (c.handedToWriter)
            QCoreApplication::processEvents();
        store.reset();
        EXPECT_EQ(readFile(path), R"({"KEY":"7"})");
    }
}

// The way out ends the process right after this call, with the store still alive: whatever
// was written must be on disk when it returns, scheduled or already handed to the writer.
TEST_F(SettingsStoreTest, FlushWithinPutsPendingWritesOnDiskBeforeItReturns)
{
    for (const bool handedToWriter : {false, true}) {
        SCOPED_TRACE(handedToWriter ? "handed to the writer" : "still scheduled");
        QDir(folder()).removeRecursively();
        auto store = loadedStore();
        store->write("KEY", "7");
        // A big map keeps the writer busy for a while.
        store->write("CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_42", boost::json::string(2 << 20, 'x'));
        if (handedToWriter)
            QCoreApplication::processEvents();
        // Comes after the big map was handed over, so waiting for the running write is not enough:
        // this newer value has to be written too before the call returns.
        store->write("FONT_CONFIG", boost::json::object{{"itemName", "22.0"}});
        ASSERT_TRUE(store->flushWithin(std::chrono::seconds(10)));
        const std::optional<std::string> onDisk = readFile(store->settingsPath());
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(*onDisk, boost::json::serialize(store->map()));
    }
}

// A failed flush must be reported as false, leave the map as it was, and not stand in the way of
// later flushes.
TEST_F(SettingsStoreTest, FailedFlushReportsAndKeepsTheMap)
{
    struct Sabotage
    {
        const char *name;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    const QString settingsPath = QDir(folder()).filePath(QStringLiteral("CustomerDisplay.gs"));
    // Permissions would not stop a root test run, so the paths are blocked instead.
    const std::vector<Sabotage> sabotages = {
        {"folder replaced by a file",
         [&] {
             QDir(folder()).removeRecursively();
             putFile(folder(), "not a folder");
         },
         [&] { QFile::remove(folder()); }},
        {"settings file replaced by a folder",
         [&] {
             // A folder with something in it can be neither opened for writing as a file nor
             // replaced by renaming a file over it.
             QFile::remove(settingsPath);
             QDir().mkpath(settingsPath + QStringLiteral("/inside"));
         },
         [&] { QDir(settingsPath).removeRecursively(); }},
    };
    for (const Sabotage &sabotage : sabotages) {
        for (const bool viaFlushNow : {false, true}) {
            SCOPED_TRACE(std::string(sabotage.name) + (viaFlushNow ? ", flushNow" : ", scheduled"));
            QDir(folder()).removeRecursively();
            auto store = loadedStore();
            sabotage.apply();

            store->write("KEY", "7");
            if (viaFlushNow)
                store->flushNow();
            ASSERT_TRUE(waitForFlushes(1));
            // Exactly one failure is expected on either route, so flushNow must replace the
            // scheduled flush even when it fails itself.
            EXPECT_EQ(flushes, std::vector<bool>{false});
            EXPECT_EQ(store->readText("KEY"), "7");

            // The later write touches RES_ID alone, yet KEY must appear on disk too, because a
            // flush writes the whole map. After the first sabotage the folder itself is gone, so
            // the store also has to create it again.
            sabotage.undo();
            store->write("RES_ID", "42");
            ASSERT_TRUE(waitForFlushes(2));
            EXPECT_EQ(flushes, (std::vector<bool>{false, true}));
            expectBothFiles(*store, R"({"KEY":"7","RES_ID":"42"})");
        }
    }
}

// --- Content --------------------------------------------------------------------------------

TEST_F(SettingsStoreTest, KeysAndValuesSurviveSaveAndReloadInOrder)
{
    auto store = loadedStore();
    store->write("zeta", 1);
    store->write("alpha", "first");
    store->write("mid", boost::json::array{1, "two"});
    store->write("beta", nullptr);
    store->write("gamma", boost::json::object{{"size", "18.0"}, {"on", true}});
    store->write("alpha", "Caf\xc3\xa9 \xe2\x82\xac"); // overwriting keeps the key's place
    store->remove("mid");                               // removing keeps the others' order
    store->flushNow();

    const std::string expected =
        "{\"zeta\":1,\"alpha\":\"Caf\xc3\xa9 \xe2\x82\xac\",\"beta\":null,\"gamma\":{\"size\":\"18.0\",\"on\":true}}";
    expectBothFiles(*store, expected);
    // Copied before the store is destroyed, to compare with what a new store reads back.
    const boost::json::object saved = store->map();
    store.reset();

    auto reloaded = loadedStore();
    // The order is checked separately, as the map comparison below does not notice it.
    EXPECT_EQ(keysOf(reloaded->map()), (std::vector<std::string>{"zeta", "alpha", "beta", "gamma"}));
    EXPECT_EQ(reloaded->map(), saved);
    EXPECT_EQ(readFile(reloaded->settingsPath()), expected) << "loading a sound file does not rewrite it";
}

// Values of another type are not converted: the number 7 gives nothing, not "7". For a text
// reader, an absent key and one of the wrong type look the same, while read returns a null pointer
// for the absent one.
TEST_F(SettingsStoreTest, ReadTextGivesOnlyTexts)
{
    auto store = loadedStore();
    store->write("KEY", "7");
    store->write("NUMBER", 7);
    store->write("MAP", boost::json::object{{"KEY", "7"}});
    EXPECT_EQ(store->readText("KEY"), "7");
    EXPECT_EQ(store->readText("NUMBER"), std::nullopt);
    EXPECT_EQ(store->readText("MAP"), std::nullopt);
    EXPECT_EQ(store->readText("ABSENT"), std::nullopt);
    EXPECT_EQ(store->read("ABSENT"), nullptr);
}

} // namespace
