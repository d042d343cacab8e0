#pragma once
// Test fixtures of the screens: a started display state over recording services and a settings
// store in a temporary folder, and the main screen's window over it under the offscreen
// platform and the software renderer.

#include "screens/dialogstack.h"
#include "screens/fonts.h"
#include "screens/screenui.h"

#include "base/config.h"
#include "base/settingsstore.h"
#include "state/customerdisplayevent.h"
#include "state/displaystate.h"
#include "support/fakes.h"
#include "support/rununtil.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <QCoreApplication>
#include <QList>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// A display state started with recording services, as the application starts its own.
class DisplayStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Config::setAppFlavor(Flavor::ORBA);
        ASSERT_TRUE(store.load());
        state = std::make_unique<DisplayState>(DisplayState::Services{&store, &dialogs, &images, &lifecycle, &scheduler});
        state->initState();
    }
    void TearDown() override
    {
        state.reset();
        Config::resetForTests();
    }

    void connect()
    {
        state->update([](DisplayChange &change) { change.fields.connectionStatus = "connected"; });
    }
    void apply(const char *event) { customerDisplayEvent(*state, boost::json::parse(event).as_object()); }

    QTemporaryDir folder;
    SettingsStore store{folder.path()};
    CallLog log;
    DialogStack dialogs{nullptr};
    RecordingImageLoader images{log};
    RecordingLifecycle lifecycle{log};
    ManualScheduler scheduler;
    std::unique_ptr<DisplayState> state;
};

// The main screen's window over the started state.
class MainWindowTest : public DisplayStateTest
{
protected:
    void TearDown() override
    {
        // Items a view let go of in the last turn wait for the event loop to delete them; the
        // tests never run it to its end, where the application would, so that happens here,
        // while the engine and the fonts they lay out with are still there. The tiles a list
        // keeps for reuse are handed over for deletion with the engine, so once more after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui.reset();
        DisplayStateTest::TearDown();
    }

    // Loads Main.qml into a shown window of `size`; `beforeLoad` may add to the screen first.
    void showWindow(QSize size, const std::function<void(ScreenUi &)> &beforeLoad = {})
    {
        installAppFonts();
        engine = std::make_unique<QQmlApplicationEngine>();
        ui = std::make_unique<ScreenUi>(*state, dialogs, *engine, nullptr, scheduler);
        if (beforeLoad)
            beforeLoad(*ui);
        engine->load(QUrl(QStringLiteral("qrc:/CustomerDisplay/Main.qml")));
        ASSERT_EQ(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Runs the event loop until the page of the screen's mode is made and on show: the cart and
    // payment pages are made in the background the first time they show.
    void waitForPages()
    {
        const QList<QQuickItem *> found = all(QStringLiteral("pages"));
        ASSERT_EQ(found.size(), 1);
        QQuickItem *pages = found.constFirst();
        EXPECT_TRUE(runUntil([pages] { return pages->property("settled").toBool(); }));
    }

    // Every item of that name, shown or not.
    QList<QQuickItem *> all(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(window->contentItem(), name, found);
        return found;
    }
    // The first shown item of that name with a width, or null: visible, and not on a page
    // hidden by its opacity (transparent and disabled; a dialog fading in is transparent too).
    QQuickItem *shown(const QString &name) const
    {
        const auto opaque = [](const QQuickItem *item) {
            for (; item; item = item->parentItem())
                if (item->opacity() <= 0 && !item->isEnabled())
                    return false;
            return true;
        };
        for (QQuickItem *item : all(name))
            if (item->isVisible() && item->width() > 0 && opaque(item))
                return item;
        return nullptr;
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<ScreenUi> ui;
    QQuickWindow *window = nullptr;

private:
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }
};
