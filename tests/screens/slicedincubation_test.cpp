// Pages made in the background: a slice at a time, with the event loop running between slices.
#include "screens/slicedincubation.h"

#include "support/rununtil.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

#include <memory>

namespace {

// A page of a few thousand items with bindings, far more than one slice makes.
constexpr const char *kPage = R"(
import QtQuick
Item {
    property alias loader: loader
    Loader {
        id: loader
        asynchronous: true
        active: false
        sourceComponent: Item {
            Repeater {
                model: 3000
                Rectangle { required property int index; width: index % 7; height: width + 1; color: index % 2 ? "red" : "blue" }
            }
        }
    }
}
)";

TEST(SlicedIncubationTest, makesAPageOverManyTurnsOfTheEventLoop)
{
    QQmlEngine engine;
    SlicedIncubation::install(engine);
    ASSERT_NE(engine.incubationController(), nullptr);
    QQmlComponent component(&engine);
    component.setData(kPage, QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto *loader = root->property("loader").value<QObject *>();
    ASSERT_NE(loader, nullptr);

    // A timer of no delay fires once each turn of the event loop that gets to timers: the turns
    // while the page is being made.
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&turns, loader] {
        if (loader->property("status").toInt() == 2)
            ++turns;
    });
    tick.start(0);
    loader->setProperty("active", true);
    EXPECT_NE(loader->property("status").toInt(), 1) << "not made at once";
    EXPECT_TRUE(runUntil([loader] { return loader->property("status").toInt() == 1; })) << "made in the end";
    EXPECT_GT(turns, 2) << "other work ran between the slices";
    auto *page = loader->property("item").value<QQuickItem *>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->childItems().size(), 3001) << "every item, and the repeater";
}

TEST(SlicedIncubationTest, keepsAControllerTheEngineHas)
{
    QQmlEngine engine;
    SlicedIncubation own;
    engine.setIncubationController(&own);
    SlicedIncubation::install(engine);
    EXPECT_EQ(engine.incubationController(), &own);
    engine.setIncubationController(nullptr);
}

} // namespace
