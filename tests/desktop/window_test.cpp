/*
 * Loads the display's QML window in a real engine and drives it through WindowController, then
 * checks the application font. The window test is one ordered sequence on a single window: the
 * state the QML gives it, then attach, show, a close event, and full screen on and off, so a later
 * step relies on the earlier ones. The font test stands alone and is skipped when
 * installAppFonts() reports no embedded font.
 */
#include "desktop/windowcontroller.h"
#include "screens/fonts.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace {

TEST(MainWindowTest, StartsHiddenShowsWhenReadyIgnoresCloseAndHasNoTaskbarButton)
{
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/CustomerDisplay/Main.qml")));
    // A failed load leaves rootObjects() empty, so the test has to stop here, before constFirst()
    // is called on the list.
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(window->title(), QStringLiteral("Customer Display"));
    EXPECT_EQ(window->color(), QColor::fromRgba(0xFFFBFAF8));
    EXPECT_FALSE(window->isVisible()) << "the window starts hidden";

    WindowController controller;
    controller.attach(window);
    EXPECT_TRUE(window->flags().testFlag(Qt::Tool)) << "no task bar button, set before the first show";
    EXPECT_FALSE(window->isVisible());
    controller.show();
    EXPECT_TRUE(window->isVisible());

    QCloseEvent close;
    QCoreApplication::sendEvent(window, &close);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "the close control is ignored";
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed() && !window->isVisible());

    controller.setFullScreen(true);
    EXPECT_TRUE(controller.isFullScreen());
    controller.toggleFullScreen();
    EXPECT_FALSE(controller.isFullScreen());
}

TEST(AppFontTest, FamilyNameMapsToTheEmbeddedFont)
{
    const bool embedded = installAppFonts();
    if (!embedded)
        GTEST_SKIP() << "built without the embedded font";
    QFontInfo info(QFont(QString::fromLatin1(kAppFontFamily)));
    EXPECT_EQ(info.family(), QStringLiteral("Hanken Grotesk"));
}

} // namespace
