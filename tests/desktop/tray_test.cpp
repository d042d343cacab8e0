/*
 * Drives the tray icon and its menu against a real window, with time and the presence of a tray
 * under the test's control. The fixture shows a small window, and each test calls initSystemTray
 * itself, so that it can first set a pairing code, take the tray away or name a screen. Effects
 * are read from the window, the clipboard, the count of leave calls and the captured log. The
 * choice of a screen by name or index is also tested on its own, with plain lists.
 */
#include "desktop/screenchoice.h"
#include "desktop/systemtray.h"
#include "desktop/windowcontroller.h"
#include "state/displaystate.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWindow>

#include <optional>

namespace {

// Collects the debug log (qInfo lines) while alive.
class LogCapture
{
public:
    // Qt has one message handler for the whole process, so only one capture should be alive at a
    // time. The previous handler is kept and put back at the end.
    LogCapture() { m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        // The list outlives the object, so it is emptied here to give the next test a clean start.
        lines().clear();
    }
    static QStringList &lines()
    {
        // Static because Qt calls the handler through a plain function pointer, which has no
        // object to store lines in.
        static QStringList captured;
        return captured;
    }

private:
    // Only the debug log; the platform's own warnings are not ours to count.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Other kinds of message are dropped, not passed on to the previous handler.
        if (type == QtInfoMsg)
            lines() << message;
    }
    QtMessageHandler m_previous = nullptr;
};

class SystemTrayTest : public ::testing::Test
{
protected:
    SystemTrayTest()
    {
        state.initState(); // no services: only makes update() take effect
        // A small window that is not full screen, so that a later full screen can only come from
        // the code under test.
        window.resize(320, 200);
        controller.attach(&window);
        controller.show();
    }

    void setCode(const std::string &code)
    {
        state.update([&](DisplayChange &change) { change.fields.pairingCode = code; });
    }

    QStringList menuLabels() const
    {
        QStringList labels;
        for (const QAction *action : tray.menu()->actions())
            labels << action->text();
        return labels;
    }

    // The positions are 0 for the pairing code, 1 for Show, 2 for Hide and 3 for Exit.
    QAction *menuItem(int position) const { return tray.menu()->actions().at(position); }

    bool fillsTheScreen() const
    {
        QCoreApplication::processEvents(); // geometry changes arrive as window-system events
        // Checks the geometry as well as the flag, since the flag alone could be set while the
        // window keeps its old size.
        return controller.isFullScreen() && window.geometry() == window.screen()->geometry();
    }

    // The order of these members matters. The log comes first, so it captures messages from the
    // building and the destruction of all the others. The tray comes last, because it is given the
    // state, the controller and the scheduler, and its callbacks use the two fields above it.
    LogCapture log;
    DisplayState state{DisplayState::Services{}};
    QWindow window;
    WindowController controller;
    ManualScheduler scheduler;
    int leaves = 0;
    bool trayThere = true;
    SystemTray tray{state, controller, scheduler, [this] { ++leaves; }, [this] { return trayThere; }};
};

TEST(TrayEventNameTest, EachActivationHasAStableName)
{
    const std::pair<QSystemTrayIcon::ActivationReason, const char *> cases[] = {
        {QSystemTrayIcon::Trigger, "click"},          {QSystemTrayIcon::Context, "right-click"},
        {QSystemTrayIcon::DoubleClick, "double-click"}, {QSystemTrayIcon::MiddleClick, "middle-click"},
        {QSystemTrayIcon::Unknown, "unknown"},
    };
    for (const auto &[reason, name] : cases)
        EXPECT_EQ(SystemTray::eventName(reason), QString::fromLatin1(name)) << int(reason);
}

TEST_F(SystemTrayTest, SetUpShowsTheIconWithItsMenuAndFillsTheScreen)
{
    ASSERT_FALSE(controller.isFullScreen());
    tray.initSystemTray();

    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_TRUE(tray.icon()->isVisible());
    EXPECT_FALSE(tray.icon()->icon().isNull()) << "the icon asset is embedded";
    EXPECT_EQ(tray.icon()->objectName(), QStringLiteral("system tray"));
    EXPECT_TRUE(tray.icon()->toolTip().isEmpty());
    EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());
    EXPECT_EQ(menuLabels(), (QStringList{"123", "Show", "Hide", "Exit"}));
    EXPECT_TRUE(fillsTheScreen()) << "full screen without any action";
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    // Set up once: a second call builds nothing new.
    QSystemTrayIcon *icon = tray.icon();
    tray.initSystemTray();
    EXPECT_EQ(tray.icon(), icon);
}

TEST_F(SystemTrayTest, MenuItemsDoWhatTheySay)
{
    setCode("4242");
    tray.initSystemTray();
    // The code changes after the menu is built, which separates the two uses of it: the label
    // stays "4242", but a click copies "777".
    setCode("777");
    EXPECT_EQ(menuItem(0)->text(), QStringLiteral("4242")) << "the menu is built once";

    // Emptied first, so the text found afterwards must come from the click.
    QGuiApplication::clipboard()->clear();
    menuItem(0)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("777")) << "copies the current code";

    menuItem(2)->trigger(); // Hide
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(controller.isFullScreen()) << "hiding keeps full screen";
    menuItem(1)->trigger(); // Show
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(fillsTheScreen()) << "shown again, still full screen";

    EXPECT_EQ(leaves, 0);
    menuItem(3)->trigger(); // Exit
    EXPECT_EQ(leaves, 1);
}

TEST_F(SystemTrayTest, TrayEventsAreLoggedClickShowsAndRightClickOpensTheMenu)
{
    tray.initSystemTray();
    // Starts hidden, so that a click which shows the window can be told from the events that leave
    // it alone.
    controller.hide();

    struct Case
    {
        QSystemTrayIcon::ActivationReason reason;
        const char *line;
        bool windowVisibleAfter;
        bool menuOpenAfter;
    };
    // The plain click comes last because it makes the window visible, and the rows before it
    // expect it hidden.
    const Case cases[] = {
        {QSystemTrayIcon::DoubleClick, "eventName: double-click", false, false},
        {QSystemTrayIcon::MiddleClick, "eventName: middle-click", false, false},
        {QSystemTrayIcon::Context, "eventName: right-click", false, true},
        {QSystemTrayIcon::Trigger, "eventName: click", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The right-click row leaves the menu open, which would spoil the check in the next row.
        tray.menu()->close();
        log.lines().clear();
        // Emits the icon's own signal in place of a user's action, so no real tray is needed.
        emit tray.icon()->activated(c.reason);
        EXPECT_EQ(log.lines().join('\n').toStdString(), c.line);
        EXPECT_EQ(window.isVisible(), c.windowVisibleAfter);
        EXPECT_EQ(tray.menu()->isVisible(), c.menuOpenAfter);
    }
    EXPECT_TRUE(fillsTheScreen()) << "a click shows the window as it was";
}

TEST_F(SystemTrayTest, WithoutATrayTheDisplayGoesOnAndTheIconComesWithTheTray)
{
    trayThere = false;
    tray.initSystemTray();

    EXPECT_FALSE(tray.icon()->isVisible());
    EXPECT_TRUE(fillsTheScreen()) << "the set-up goes on to full screen";
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();

    // Time moves only through the scheduler, so ten lookup periods pass without waiting.
    scheduler.advance(10 * SystemTray::trayLookupMs);
    EXPECT_FALSE(tray.icon()->isVisible());
    EXPECT_EQ(log.lines().size(), 1) << "looking again is quiet";

    trayThere = true;
    // One more period is enough to find the tray that has just appeared.
    scheduler.advance(SystemTray::trayLookupMs);
    EXPECT_TRUE(tray.icon()->isVisible());
    EXPECT_EQ(scheduler.pending(), 0u) << "no more looking once attached";
}

TEST(ScreenChoiceTest, NameFirstThenIndexElseNothing)
{
    // The last screen is named "2" and also has index 2. With three screens "3" is one past the
    // end, and the number of twenty nines overflows a 64-bit integer; both must give nothing.
    const QStringList screens{"eDP-1", "HDMI-1", "2"};
    const std::pair<const char *, std::optional<qsizetype>> cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"HDMI-1", 1},
        {" HDMI-1 ", 1},
        {"hdmi-1", std::nullopt}, // names are exact
        {"0", 0},
        {"1", 1},
        {"2", 2}, // the screen named "2" is also index 2
        {"3", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"DP-9", std::nullopt},
    };
    for (const auto &[setting, expected] : cases)
        EXPECT_EQ(chooseScreen(QString::fromLatin1(setting), screens), expected) << setting;
    EXPECT_EQ(chooseScreen(QStringLiteral("1"), {QStringLiteral("HDMI-1"), QStringLiteral("1")}), 1)
        << "a name wins over an index";
}

TEST_F(SystemTrayTest, AScreenSettingThatMatchesNothingLeavesTheWindowWhereItIs)
{
    controller.setScreenSetting(QStringLiteral("no-such-screen"));
    tray.initSystemTray();
    EXPECT_TRUE(fillsTheScreen());
    // Must hold before the next line, because constFirst needs a list that is not empty.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().constFirst().startsWith(QStringLiteral("no screen \"no-such-screen\"")));
}

} // namespace
