#include "screens/framepacing.h"
#include "screens/renderfonts.h"
#include "screens/screenmodel.h"
#include "screens/uiloadreport.h"

#include "support/rununtil.h"
#include "support/screenfixture.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace {

// The main window over a started display state, under the software renderer.
class MainScreenQmlTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        showWindow(QSize(1280, 800));
        settle();
    }

    // Runs the event loop until the screen has drawn a frame with every change so far laid out.
    void settle()
    {
        ui->model().flush();
        dialogs.flush();
        waitForPages();
        bool drawn = false;
        const QMetaObject::Connection done =
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&drawn] { drawn = true; });
        window->requestUpdate();
        // Right after the window is shown, a request for a frame is now and then left unanswered
        // (offscreen platform, software renderer): ask again until one is drawn.
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, window, [this] { window->update(); });
        again.start(200);
        EXPECT_TRUE(runUntil([&drawn] { return drawn; }));
        QObject::disconnect(done);
    }

    void event(const char *text)
    {
        apply(text);
        settle();
    }
};

constexpr const char *kThreeLines =
    R"({"orders":[{"id":"a","count":2,"voidItem":0,"rateOfDiscount":0,"tempRate":4.5,"menu":{"name":"Flat White","sale_price":4.5,"cost":1},"modifiers":[{"id":9,"quantity":2,"name":"Oat milk","price":0.8,"free_count":1,"discount_rate":0}]},)"
    R"({"id":"b","count":1,"voidItem":1,"voidReason":"Customer changed mind","rateOfDiscount":0,"tempRate":12,"menu":{"name":"Classic Burger","sale_price":12,"cost":4},"modifiers":[]},)"
    R"({"id":"c","count":1,"voidItem":0,"rateOfDiscount":10,"tempRate":3,"promo_name":"Lunch Deal","promoId":"P1","menu":{"name":"Cookie","sale_price":3,"cost":1,"photo":"http://127.0.0.1:9/cookie.png"},"modifiers":[]}]})";

// A cart of `lines` plain lines "Item 0", "Item 1", ... at `price` each.
std::string cartOf(int lines, double price)
{
    std::string text = R"({"orders":[)";
    for (int i = 0; i < lines; ++i)
        text += (i ? "," : "") + std::string(R"({"id":"l)") + std::to_string(i)
                + R"(","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":)" + std::to_string(price)
                + R"(,"menu":{"name":"Item )" + std::to_string(i) + R"(","sale_price":)" + std::to_string(price)
                + R"(,"cost":1},"modifiers":[]})";
    return text + "]}";
}

TEST_F(MainScreenQmlTest, everyModeShowsItsNamedViews)
{
    EXPECT_NE(shown("welcomePage"), nullptr);
    EXPECT_NE(shown("interactiveLogo"), nullptr);
    EXPECT_NE(shown("connectionBanner"), nullptr) << "connecting";

    connect();
    settle();
    EXPECT_TRUE(all("connectionBanner").isEmpty()) << "no banner while connected";

    event(kThreeLines);
    EXPECT_EQ(shown("welcomePage"), nullptr);
    ASSERT_NE(shown("cartView"), nullptr);
    QQuickItem *panel = shown("summaryPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(panel->width(), 1280 * 0.38, 1);
    EXPECT_EQ(shown("summaryBar"), nullptr);
    QQuickItem *list = shown("cartList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 3);
    EXPECT_EQ(all("orderLineTile").size(), 3);
    EXPECT_NE(shown("voidMark"), nullptr);
    EXPECT_NE(shown("voidReason"), nullptr);
    EXPECT_NE(shown("promoBlock"), nullptr);

    window->resize(800, 1280);
    settle();
    EXPECT_EQ(shown("summaryPanel"), nullptr);
    EXPECT_NE(shown("summaryBar"), nullptr);
    EXPECT_EQ(ui->model().viewportWidth(), 800);

    event(R"({"Weight":1.25,"price":4.5})");
    QQuickItem *weight = shown("weightDialog");
    ASSERT_NE(weight, nullptr);
    EXPECT_NE(shown("priceCard"), nullptr);
    event(R"({"Weight":0})");
    EXPECT_TRUE(all("weightDialog").isEmpty());

    event(R"({"status":"Processing","message":"Present card","type":"Card"})");
    EXPECT_NE(shown("paymentPage"), nullptr);
    EXPECT_EQ(shown("cartView"), nullptr);
}

// The cart page is made the first time a cart comes, a slice at a time between frames and
// events. The welcome page stays on show until it is made, and its tiles, the newest lines',
// are made with it: left to the list's first layout, they were all made at once as it showed.
TEST_F(MainScreenQmlTest, theFirstCartPageIsMadeBehindTheWelcomePageWithItsNewestTiles)
{
    apply(cartOf(30, 2.5).c_str());
    ui->model().flush();
    ASSERT_EQ(ui->model().mode(), QStringLiteral("cart"));
    EXPECT_NE(shown("welcomePage"), nullptr) << "the welcome page while the cart page is made";
    EXPECT_EQ(shown("cartView"), nullptr);

    const QList<QQuickItem *> found = all(QStringLiteral("pages"));
    ASSERT_EQ(found.size(), 1);
    QQuickItem *pages = found.constFirst();
    // The tiles as the first frame that shows the page begins, before it lays anything out.
    bool seen = false;
    QStringList tileNames;
    const QMetaObject::Connection frames = QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
        if (seen || !pages->property("settled").toBool())
            return;
        seen = true;
        for (QQuickItem *tile : all(QStringLiteral("orderLineTile")))
            tileNames.append(tile->property("name").toString());
    });
    waitForPages();
    EXPECT_TRUE(runUntil([&seen] { return seen; }));
    QObject::disconnect(frames);
    EXPECT_EQ(shown("welcomePage"), nullptr);
    EXPECT_NE(shown("cartView"), nullptr);
    EXPECT_TRUE(tileNames.contains(QStringLiteral("Item 29"))) << tileNames.join(", ").toStdString();
    EXPECT_FALSE(tileNames.contains(QStringLiteral("Item 0"))) << "the list starts at its end";
}

// The cart page stays behind the payment page: the cart that comes back after a payment is
// shown by the same tiles, not by a page and tiles made again.
TEST_F(MainScreenQmlTest, theCartComesBackAfterAPaymentOnTheSameTiles)
{
    event(kThreeLines);
    QList<QPointer<QQuickItem>> tiles;
    for (QQuickItem *tile : all("orderLineTile"))
        tiles.append(tile);
    ASSERT_EQ(tiles.size(), 3);

    event(R"({"status":"Processing","message":"Present card","type":"Card"})");
    ASSERT_NE(shown("paymentPage"), nullptr);
    EXPECT_EQ(shown("cartView"), nullptr);
    EXPECT_EQ(shown("orderLineTile"), nullptr) << "the kept cart page is hidden";

    event(kThreeLines);
    ASSERT_NE(shown("cartView"), nullptr);
    EXPECT_EQ(shown("paymentPage"), nullptr);
    const QList<QQuickItem *> after = all("orderLineTile");
    EXPECT_EQ(after.size(), 3);
    for (const QPointer<QQuickItem> &tile : tiles) {
        ASSERT_FALSE(tile.isNull()) << "a tile was dropped while the payment showed";
        EXPECT_TRUE(after.contains(tile.data()));
    }

    event(R"({"orders":[]})");
    EXPECT_NE(shown("welcomePage"), nullptr);
    EXPECT_EQ(shown("cartView"), nullptr);
    EXPECT_EQ(shown("paymentPage"), nullptr);
}

// The tiles draw exactly the texts of the screen model, and follow a new price: texts and
// their styles reach the tile by separate roles, so this is where a broken binding would show.
// The next sale is drawn by the tiles the last one left, each with its new row's texts.
TEST_F(MainScreenQmlTest, tilesDrawTheModelsTextsAndFollowNewPrices)
{
    // The items of that name in tiles that show a row (the list keeps the others hidden).
    const auto inShownTiles = [this](const QString &name) {
        QList<QQuickItem *> items = all(name);
        items.removeIf([](QQuickItem *item) {
            while (item && item->objectName() != QLatin1String("orderLineTile"))
                item = item->parentItem();
            return item && !item->isVisible();
        });
        return items;
    };
    // Top to bottom as drawn: the list makes its tiles in an order of its own.
    const auto drawn = [&inShownTiles](const QString &name) {
        QList<QQuickItem *> items = inShownTiles(name);
        std::stable_sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QStringList texts;
        for (QQuickItem *item : items)
            texts.append(item->property("text").toString());
        return texts;
    };
    const auto modelled = [this](const char *field) {
        QStringList texts;
        TileListModel *tiles = ui->model().tiles();
        for (int row = 0; row < tiles->rowCount(); ++row) {
            const QVariant value = tiles->data(tiles->index(row), TileListModel::TileRole).toMap().value(field);
            if (value.typeId() == QMetaType::QStringList)
                texts.append(value.toStringList());
            else
                texts.append(value.toString());
        }
        return texts;
    };
    const auto chipTexts = [&inShownTiles] {
        // Tile by tile from the top, each tile's in its row's order.
        QList<QQuickItem *> chips = inShownTiles(QStringLiteral("chip"));
        std::stable_sort(chips.begin(), chips.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->parentItem()->mapToScene(QPointF()).y() < b->parentItem()->mapToScene(QPointF()).y();
        });
        QStringList texts;
        for (QQuickItem *chip : chips)
            for (QQuickItem *child : chip->childItems())
                texts.append(child->property("text").toString());
        return texts;
    };

    event(kThreeLines);
    EXPECT_EQ(drawn(QStringLiteral("tileName")), (QStringList{"Flat White", "Classic Burger", "Cookie"}));
    const QStringList amounts = modelled("amount");
    EXPECT_EQ(drawn(QStringLiteral("tileAmount")), amounts);
    const QStringList chips = chipTexts();
    EXPECT_EQ(chips, modelled("chipTexts"));
    EXPECT_EQ(chips.value(0), QString::fromUtf8("Oat milk \u00D7" "2"));
    QQuickItem *amount = all(QStringLiteral("tileAmount")).value(0);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->property("font").value<QFont>().weight(), 800);

    std::string repriced = kThreeLines;
    for (std::size_t at = repriced.find("0.8"); at != std::string::npos; at = repriced.find("0.8", at))
        repriced.replace(at, 3, "1.3");
    repriced.replace(repriced.find("\"tempRate\":4.5"), 14, "\"tempRate\":5.5");
    event(repriced.c_str());
    EXPECT_NE(modelled("amount"), amounts);
    EXPECT_EQ(drawn(QStringLiteral("tileAmount")), modelled("amount"));
    EXPECT_NE(chipTexts(), chips) << "the modifier's price tag follows";
    EXPECT_EQ(chipTexts(), modelled("chipTexts"));
    EXPECT_EQ(all(QStringLiteral("orderLineTile")).size(), 3);

    // Each row of the next sale differs from the one the same place had: chips where there
    // were none and none where there were, a void reason moved to another line.
    QList<QPointer<QQuickItem>> lastSale;
    for (QQuickItem *tile : all(QStringLiteral("orderLineTile")))
        lastSale.append(tile);
    event(R"({"orders":[]})");
    event(R"({"orders":[{"id":"t","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":2,"menu":{"name":"Tea","sale_price":2,"cost":1},"modifiers":[]},)"
          R"({"id":"f","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":4,"kitchenNote":"extra hot","menu":{"name":"Mocha","sale_price":4,"cost":1},"modifiers":[{"id":3,"quantity":1,"name":"Syrup","price":0.6}]},)"
          R"({"id":"m","count":3,"voidItem":1,"voidReason":"Dropped","rateOfDiscount":0,"tempRate":3,"menu":{"name":"Muffin","sale_price":3,"cost":1},"modifiers":[]},)"
          R"({"id":"s","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":6,"menu":{"name":"Soup","sale_price":6,"cost":2},"modifiers":[]}]})");
    EXPECT_EQ(drawn(QStringLiteral("tileName")), (QStringList{"Tea", "Mocha", "Muffin", "Soup"}));
    EXPECT_EQ(drawn(QStringLiteral("tileAmount")), modelled("amount"));
    EXPECT_EQ(chipTexts(), modelled("chipTexts"));
    EXPECT_FALSE(modelled("chipTexts").isEmpty());
    QStringList reasons;
    for (QQuickItem *reason : inShownTiles(QStringLiteral("voidReason")))
        if (reason->isVisible())
            reasons.append(reason->property("text").toString());
    EXPECT_EQ(reasons, QStringList{"Dropped"});
    QStringList marks;
    for (QQuickItem *mark : inShownTiles(QStringLiteral("voidMark")))
        marks.append(mark->isVisible() ? "x" : "-");
    EXPECT_EQ(marks.size(), 4);
    EXPECT_EQ(marks.count("x"), 1) << "the close mark moved with the voided line";
    for (const QPointer<QQuickItem> &tile : lastSale) {
        ASSERT_FALSE(tile.isNull()) << "a tile of the last sale was dropped instead of kept";
        EXPECT_TRUE(tile->isVisible()) << "and shows a row of the next";
    }
}

// The chip rows take a chip's looks and its text as two roles of the tile, and a row that loses
// chips may for a moment ask a chip past the new end for its looks, which are not there. Such a
// chip draws no fill until they come, and its colour binding meets no value it cannot take.
TEST_F(MainScreenQmlTest, aChipWithoutItsLooksYetDrawsNoFill)
{
    QStringList warnings;
    QObject::connect(engine.get(), &QQmlEngine::warnings, window, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings.append(error.toString());
    });
    QQmlComponent component(engine.get());
    component.setData(R"(
        import QtQuick
        import CustomerDisplay
        Item {
            Chip { objectName: "bare"; chip: ({}); label: "Oat milk" }
            Chip { objectName: "filled"; chip: ({kind: "modifier", fill: "#336699"}); label: "Oat milk" }
        }
    )", QUrl(QStringLiteral("qrc:/CustomerDisplay/ChipProbe.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << qPrintable(component.errorString());
    QObject *bare = root->findChild<QObject *>(QStringLiteral("bare"));
    QObject *filled = root->findChild<QObject *>(QStringLiteral("filled"));
    ASSERT_TRUE(bare && filled);
    EXPECT_EQ(bare->property("color").value<QColor>().alpha(), 0);
    EXPECT_EQ(filled->property("color").value<QColor>(), QColor(QStringLiteral("#336699")));
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join(QLatin1Char('\n')));
}

// The render thread is handed a description of each new font a text takes and builds its own
// font from it. That font must be the very one the text draws with, or the render thread
// sets up an engine nobody asks for and still matches the drawn one in the sync.
TEST_F(MainScreenQmlTest, theRenderThreadIsHandedEachNewFontOfATextOnce)
{
    QQmlComponent component(engine.get());
    component.setData(R"(
        import QtQuick
        import CustomerDisplay
        Item {
            property alias shown: shownText
            ProText { id: shownText; s: ({size: 14.4, weight: 400}); text: "Flat white" }
        }
    )", QUrl(QStringLiteral("qrc:/CustomerDisplay/RenderFontsProbe.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << qPrintable(component.errorString());
    auto *probe = qobject_cast<QQuickItem *>(root.get());
    ASSERT_NE(probe, nullptr);
    auto *text = root->property("shown").value<QQuickItem *>();
    ASSERT_NE(text, nullptr);
    auto *fonts = engine->singletonInstance<RenderFontWarmer *>(qmlTypeId("CustomerDisplay", 1, 0, "RenderFonts"));
    ASSERT_NE(fonts, nullptr);

    // Out of a window the text's changes hand nothing over: there is no render thread yet.
    const std::size_t before = fonts->handedOver();
    text->setProperty("s", QJsonDocument::fromJson(R"({"size": 15, "weight": 400})").toVariant());
    EXPECT_EQ(fonts->handedOver(), before);

    probe->setParentItem(window->contentItem());
    struct Step
    {
        const char *what;
        const char *style;
        std::size_t newFonts;
    };
    const Step steps[] = {
        {"a new size", R"({"size": 33, "weight": 800, "letterSpacing": -0.66})", 1},
        {"the same font in another colour", R"({"size": 33, "weight": 800, "letterSpacing": -0.66, "color": "#FFD3382B"})", 0},
        {"another weight", R"({"size": 33, "weight": 400})", 1},
        {"a size that loads at the same whole size", R"({"size": 32.4, "weight": 400})", 0},
        {"the first size again", R"({"size": 33, "weight": 800})", 0},
        {"a line height of its own", R"({"size": 21.6, "weight": 600, "lineHeight": 1.3})", 1},
    };
    for (const Step &step : steps) {
        const std::size_t handed = fonts->handedOver();
        text->setProperty("s", QJsonDocument::fromJson(step.style).toVariant());
        EXPECT_EQ(fonts->handedOver(), handed + step.newFonts) << step.what;
        const QFont drawn = text->property("font").value<QFont>();
        const QFont rebuilt = RenderFontWarmer::fromDescription(RenderFontWarmer::description(drawn));
        EXPECT_EQ(rebuilt, drawn) << step.what << ": " << qPrintable(rebuilt.toString()) << " against "
                                  << qPrintable(drawn.toString());
        EXPECT_EQ(qHash(rebuilt), qHash(drawn)) << step.what;
    }
}

// A cart longer than the list scrolls to its newest line after every update.
TEST_F(MainScreenQmlTest, theListScrollsToItsNewestLine)
{
    event(cartOf(20, 2.5).c_str());
    QQuickItem *list = shown(QStringLiteral("cartList"));
    ASSERT_NE(list, nullptr);
    // An empty list is at its end too, so the wait is for the end of the laid-out cart.
    QTRY_VERIFY_WITH_TIMEOUT(list->property("contentY").toDouble() > 0 && list->property("atYEnd").toBool(), 2000);

    // A quick cashier: each update lands while the last one's scroll still runs; then a long way.
    for (int lines = 21; lines <= 28; ++lines) {
        apply(cartOf(lines, 2.5 + lines % 3).c_str());
        QTest::qWait(120);
    }
    event(cartOf(47, 3.25).c_str());
    QTRY_VERIFY_WITH_TIMEOUT(list->property("atYEnd").toBool(), 2000);
    QTest::qWait(400);
    EXPECT_TRUE(list->property("atYEnd").toBool()) << "and stays there";

    // Only the tiles on show are made and kept up to date: an update of a long cart costs what
    // the customer sees, not the tiles above it. Those the list let go of on the way are kept
    // hidden for the next rows.
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    QList<QQuickItem *> tiles = all(QStringLiteral("orderLineTile"));
    tiles.removeIf([](QQuickItem *tile) { return !tile->isVisible(); });
    ASSERT_FALSE(tiles.isEmpty());

    for (QQuickItem *tile : tiles) {
        const QRectF drawn = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
        EXPECT_TRUE(drawn.intersects(view)) << "a tile made at y " << drawn.y() << " outside the view from "
                                            << view.y() << " to " << view.bottom();
    }

    // However the carts come, the tiles made stay within what the view shows and what it lets
    // go of in one turn: the full view's worth twice, and one more at each edge.
    const qsizetype bound = 2 * tiles.size() + 2;
    for (const int lines : {120, 0, 90, 3, 100, 60}) {
        event(cartOf(lines, 1.5 + lines % 4).c_str());
        QTest::qWait(350);
        EXPECT_LE(all(QStringLiteral("orderLineTile")).size(), bound) << "after a cart of " << lines;
    }
}

// A price tag is centred on its line: its figures level with the text of the chip beside it.
TEST_F(MainScreenQmlTest, aPriceTagSitsLevelWithTheChipBesideIt)
{
    event(kThreeLines);
    QQuickItem *chip = nullptr;
    QQuickItem *tag = nullptr;
    const QList<QQuickItem *> chips = all(QStringLiteral("chip"));
    const auto kindOf = [](QQuickItem *item) {
        return item->property("chip").toMap().value(QStringLiteral("kind")).toString();
    };
    // A price tag and a chip beside it, in the same row of chips.
    for (QQuickItem *price : chips)
        for (QQuickItem *item : chips)
            if (!chip && kindOf(price) == QLatin1String("price") && kindOf(item) == QLatin1String("neutral")
                && item->parentItem() == price->parentItem()) {
                tag = price;
                chip = item;
            }
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(tag, nullptr);
    const QImage frame = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // The middle of the rows that hold ink: pixels well darker than the item's own corner.
    const auto inkMiddle = [&frame](QQuickItem *item) {
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect()
                           & frame.rect();
        const int backdrop = frame.pixelColor(area.left() + area.width() / 2, area.top()).lightness();
        int first = -1;
        int last = -1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (frame.pixelColor(x, y).lightness() < backdrop - 60) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
        return first < 0 ? -1.0 : (first + last) / 2.0;
    };
    const double tagMiddle = inkMiddle(tag);
    const double chipMiddle = inkMiddle(chip);
    ASSERT_GE(tagMiddle, 0);
    ASSERT_GE(chipMiddle, 0);
    EXPECT_NEAR(tagMiddle, chipMiddle, 1.0);
}

// Fonts load at whole pixel sizes; a text of 14.4 is drawn at 14.4 all the same, not at 14.
TEST_F(MainScreenQmlTest, textIsDrawnAtItsComputedSize)
{
    QQmlComponent component(engine.get());
    component.setData(R"(
        import QtQuick
        import CustomerDisplay
        Rectangle {
            color: "white"
            width: 700
            height: 150
            z: 1000
            readonly property string sample: "Oat milk with a longer name x2"
            ProText { objectName: "at14"; y: 10; s: ({text: parent.sample, size: 14}) }
            ProText { objectName: "at14.4"; y: 50; s: ({text: parent.sample, size: 14.4}) }
            ProText { objectName: "at15"; y: 90; s: ({text: parent.sample, size: 15}) }
        })", QUrl(QStringLiteral("qrc:/CustomerDisplay/SizeProbe.qml")));
    std::unique_ptr<QQuickItem> sheet(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_NE(sheet, nullptr) << component.errorString().toStdString();
    sheet->setParentItem(window->contentItem());
    settle();
    const QImage frame = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // From the first to the last column with ink in the band of the named text.
    const auto inkWidth = [&](const char *name) {
        QQuickItem *text = shown(QString::fromLatin1(name));
        if (!text)
            return -1;
        const QRect band = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toAlignedRect();
        int first = -1;
        int last = -1;
        for (int x = 0; x < 700; ++x)
            for (int y = band.top(); y <= band.bottom(); ++y)
                if (qGray(frame.pixel(x, y)) < 128) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return first < 0 ? -1 : last - first + 1;
    };
    const int at14 = inkWidth("at14");
    const int at15 = inkWidth("at15");
    const int between = inkWidth("at14.4");
    ASSERT_GT(at14, 100);
    EXPECT_NEAR(between, at14 * 14.4 / 14, 1.5);
    EXPECT_NEAR(at15, at14 * 15.0 / 14, 2.5) << "the sample scales with its size";
    QQuickItem *text = shown(QStringLiteral("at14.4"));
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->property("naturalWidth").toDouble(), text->implicitWidth() * 14.4 / 15, 0.01)
        << "laid out at 15, its drawn width is what layouts see";
}

// A weight too wide for the window is shrunk to 90 % of the dialog's width, which is the window's.
TEST_F(MainScreenQmlTest, aLargeWeightFillsNinetyPercentOfTheDialog)
{
    window->resize(600, 800);
    event(R"({"Weight":1234.5678,"price":0})");
    QQuickItem *dialog = shown(QStringLiteral("weightDialog"));
    QQuickItem *figures = shown(QStringLiteral("weightFigures"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(figures, nullptr);
    EXPECT_EQ(dialog->width(), 600);
    EXPECT_LT(figures->scale(), 1);
    EXPECT_NEAR(figures->implicitWidth() * figures->scale(), 0.9 * 600, 0.5);
}

// A combo's header (its name, pill and price) is drawn over the combo's first line alone, and
// made for no other line.
TEST_F(MainScreenQmlTest, aComboHeaderIsDrawnOverTheCombosFirstLineAlone)
{
    const auto line = [](const char *id, const char *name, bool inCombo) {
        return std::string(R"({"id":")") + id + R"(","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":5,)"
               + R"("menu":{"name":")" + name + R"(","sale_price":5,"cost":1},"modifiers":[])"
               + (inCombo ? R"(,"combo_name":"Burger Meal","combo_batch_id":"CB-1","combo_combined_price":"",)"
                            R"("promoId":"PR-7","promo_name":"Meal Deal"})"
                          : "}");
    };
    event(("{\"orders\":[" + line("a", "Soup", false) + "," + line("b", "Burger", true) + ","
           + line("c", "Fries", true) + "," + line("d", "Tea", false) + "]}").c_str());

    TileListModel *tiles = ui->model().tiles();
    QStringList modelled;
    for (int row = 0; row < tiles->rowCount(); ++row) {
        const QVariantMap tile = tiles->data(tiles->index(row), TileListModel::TileRole).toMap();
        if (tile.value(QStringLiteral("hasComboHeader")).toBool())
            for (const char *part : {"name", "pill", "price"})
                modelled.append(tile.value(QStringLiteral("comboHeader")).toMap().value(part).toMap()
                                    .value(QStringLiteral("text")).toString());
    }
    ASSERT_EQ(modelled.size(), 3) << "one combo, one header";
    EXPECT_EQ(modelled.value(0), QStringLiteral("Burger Meal"));

    QStringList drawn;
    for (const char *part : {"comboName", "comboPill", "comboPrice"}) {
        const QList<QQuickItem *> made = all(QString::fromLatin1(part));
        ASSERT_EQ(made.size(), 1) << part << " made for one line only";
        EXPECT_TRUE(made.value(0)->isVisible());
        drawn.append(made.value(0)->property("text").toString());
    }
    EXPECT_EQ(drawn, modelled);

    // Over the burger: the header's bottom meets the top of the burger's name.
    QQuickItem *header = all(QStringLiteral("comboName")).value(0);
    QQuickItem *burger = nullptr;
    for (QQuickItem *name : all(QStringLiteral("tileName")))
        if (name->property("text").toString() == QLatin1String("Burger"))
            burger = name;
    ASSERT_NE(burger, nullptr);
    const qreal headerBottom = header->mapToScene(QPointF(0, header->height())).y();
    const qreal burgerTop = burger->mapToScene(QPointF()).y();
    EXPECT_LT(headerBottom, burgerTop);
    EXPECT_GT(headerBottom, burgerTop - 40);
}

// Only a line with an automatic fee has the information button, and a tap on it opens the
// fee's description.
TEST_F(MainScreenQmlTest, theFeeLineAloneHasAnInformationButtonThatOpensItsDescription)
{
    event(R"({"orders":[{"id":"a","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":12,"menu":{"name":"Classic Burger","sale_price":12,"cost":4},"modifiers":[]},)"
          R"({"id":"fee","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":0.6,"order_meta":{"order_fee":{"type":"percent","rate":5,"description":"Service fee 5% on weekends"}},"menu":{"name":"Service fee","sale_price":0.6,"cost":0},"modifiers":[]}]})");
    ASSERT_EQ(all(QStringLiteral("orderLineTile")).size(), 2);
    const QList<QQuickItem *> buttons = all(QStringLiteral("feeInfoButton"));
    ASSERT_EQ(buttons.size(), 1);
    QQuickItem *button = buttons.constFirst();
    ASSERT_TRUE(button->isVisible());
    ASSERT_FALSE(dialogs.isDialogOpen());
    QTest::mouseClick(window, Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    settle();
    EXPECT_TRUE(dialogs.isDialogOpen());
    EXPECT_NE(shown(QStringLiteral("feeInfoDialog")), nullptr);
}

TEST_F(MainScreenQmlTest, dialogsOpenOverTheScreenAndTheBarrierDismissesThem)
{
    dialogs.openPairingDialog("4711");
    settle();
    ASSERT_NE(shown("pairingDialog"), nullptr);
    // A tap on the card keeps it; a tap on the barrier closes it.
    QQuickItem *card = shown("pairingDialog");
    QTest::mouseClick(window, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, 5)).toPoint());
    settle();
    EXPECT_TRUE(dialogs.isDialogOpen());
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, window->height() - 10));
    settle();
    EXPECT_FALSE(dialogs.isDialogOpen());
    EXPECT_TRUE(all("pairingDialog").isEmpty());

    ui->model().openIpDialog();
    settle();
    ASSERT_NE(shown("ipDialog"), nullptr);
    EXPECT_NE(shown("serverAddressHint"), nullptr) << "no address stored";
    QQuickItem *close = shown("closeButton");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, close->mapToScene(QPointF(5, 5)).toPoint());
    settle();
    EXPECT_FALSE(dialogs.isDialogOpen());
}

// A scale sends a new weight many times a second while an item settles on it: the open weight
// dialog shows each one in place, without fading in again from nothing. A new dialog of another
// kind still fades in.
TEST_F(MainScreenQmlTest, dialogsKeepTheirViewsWhenANewWeightComesOrAnotherDialogOpensOverThem)
{
    const auto entryOf = [this] { return shown("dialogBarrier")->parentItem(); };
    event(R"({"Weight":1.25,"price":12.5})");
    const QPointer<QQuickItem> dialog = shown("weightDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(runUntil([&] { return entryOf()->opacity() == 1; })) << "the fade-in ends";

    for (const char *next : {R"({"Weight":1.3,"price":12.5})", R"({"Weight":1.315,"price":12.5})"}) {
        event(next);
        EXPECT_EQ(shown("weightDialog"), dialog.data()) << next;
        EXPECT_EQ(entryOf()->opacity(), 1) << next;
    }
    EXPECT_EQ(shown("weightText")->property("text").toString(), QStringLiteral("1.315"));

    dialogs.closeTopmost();
    dialogs.openPairingDialog("5550123");
    settle();
    ASSERT_NE(shown("pairingDialog"), nullptr);
    const QPointer<QQuickItem> pairing = entryOf();
    EXPECT_LT(pairing->opacity(), 1) << "another kind of dialog fades in";
    ASSERT_TRUE(runUntil([&] { return pairing->opacity() == 1; }));

    // A dialog opened over it, and closed again, leaves it as it is.
    dialogs.openFeeInfoDialog(QStringLiteral("Service fee"), QStringLiteral("Added to parties of eight or more"));
    settle();
    ASSERT_EQ(dialogs.count(), 2);
    ASSERT_NE(pairing, nullptr) << "the dialog below was made again";
    EXPECT_EQ(pairing->opacity(), 1);
    dialogs.dismissTop();
    settle();
    ASSERT_NE(pairing, nullptr) << "the dialog below was made again";
    EXPECT_EQ(pairing->opacity(), 1);
    EXPECT_EQ(entryOf(), pairing.data());
}

TEST_F(MainScreenQmlTest, pixelsShowTheBannerRedAndTheCardShadow)
{
    QImage frame = window->grabWindow();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.pixelColor(4, 3).rgb(), QColor::fromRgba(0xFFD3382B).rgb()) << "banner at the top";
    EXPECT_NE(frame.pixelColor(4, 60).rgb(), QColor::fromRgba(0xFFD3382B).rgb()) << "only a strip";

    event(R"({"Weight":1.25,"price":12.5})");
    QQuickItem *card = shown("priceCard");
    ASSERT_NE(card, nullptr);
    QQuickItem *barrier = shown("dialogBarrier");
    ASSERT_NE(barrier, nullptr);
    EXPECT_TRUE(runUntil([barrier] { return barrier->parentItem()->opacity() == 1; })) << "the fade-in ends";
    settle();
    const QPointF bottom = card->mapToScene(QPointF(card->width() / 2, card->height()));
    frame = window->grabWindow();
    const qreal dpr = frame.devicePixelRatio();
    const auto lightness = [&](QPointF p) { return frame.pixelColor((p * dpr).toPoint()).lightness(); };
    const int page = lightness(bottom + QPointF(0, 120));
    const int underCard = lightness(bottom + QPointF(0, 4));
    EXPECT_EQ(frame.pixelColor((bottom + QPointF(0, 120)).toPoint() * dpr).rgb(), QColor::fromRgba(0xFFFBFAF8).rgb());
    EXPECT_LE(underCard, page - 2) << "shadow just below the card";
}

} // namespace

// The load report counts what the screen did in each period: the frames drawn, the rebuilds, and
// the longest the UI thread was held up. A quiet period reports nothing.
TEST_F(MainScreenQmlTest, theLoadReportCountsFramesRebuildsAndTheLongestHeartbeatGap)
{
    QStringList lines;
    UiLoadReport report(ui->model(), scheduler, 1000, [&lines](const QString &line) { lines.append(line); });
    report.watch(window);
    const auto monotonicS = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    const double startS = monotonicS();

    event(kThreeLines);
    // The event loop as the display runs it: waiting for events between stretches of work.
    QEventLoop loop;
    QTimer::singleShot(0, window, [] { QThread::msleep(60); });
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    const UiLoadReport::Figures figures = report.figures();
    EXPECT_GE(figures.frames, 1);
    EXPECT_GE(figures.rebuilds, 1);
    EXPECT_GE(figures.longestGapMs, 60);
    // The gap's end is on the clock other programs read as the monotonic one: after the gap's
    // length has passed since the heartbeat began, and before now.
    EXPECT_GE(figures.longestGapEndS, startS + figures.longestGapMs / 1000 - 0.001);
    EXPECT_LE(figures.longestGapEndS, monotonicS());

    scheduler.advance(1000);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(), UiLoadReport::line(figures, 1000)) << qPrintable(lines.front());
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("ui: 1.0 s: "))) << qPrintable(lines.front());
    EXPECT_EQ(report.figures().frames, 0) << "each period counts from nought";

    scheduler.advance(1000);
    EXPECT_EQ(lines.size(), 1) << "nothing drawn, nothing to report";
}

TEST(UiLoadReportSetting, isANumberOfSecondsOrNothing)
{
    const struct
    {
        const char *setting;
        int periodMs;
    } cases[] = {{"", 0}, {"1", 1000}, {"10", 10000}, {"3600", 3600000}, {"0", 0}, {"3601", 0}, {"-5", 0}, {"ten", 0}, {"1.5", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(uiReportPeriodMs(QString::fromLatin1(c.setting)), c.periodMs) << c.setting;
}

// However many updates arrive, one per turn of the event loop, the screen is rebuilt at most
// once per frame it presents, and what it ends on is the newest state.
TEST_F(MainScreenQmlTest, rebuildsArePacedByTheWindowsFrames)
{
    ui->model().paceByFrames(window);
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);
    const int rebuildsBefore = ui->model().rebuildCount();
    for (int price = 1; price <= 40; ++price) {
        const std::string cart = R"({"orders":[{"id":"a","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":)"
                                 + std::to_string(price) + R"(,"menu":{"name":"Flat White","sale_price":1,"cost":1},"modifiers":[]}]})";
        apply(cart.c_str());
        QCoreApplication::processEvents();
    }
    // Long enough for the frame of the last rebuild, and for the one that waited for it.
    QEventLoop pause;
    QTimer::singleShot(5 * ScreenModel::kFrameWaitMs, &pause, &QEventLoop::quit);
    pause.exec();
    const int rebuilds = ui->model().rebuildCount() - rebuildsBefore;
    EXPECT_GE(rebuilds, 1);
    EXPECT_LE(rebuilds, frames + 1) << rebuilds << " rebuilds for " << frames << " frames";

    // Nothing is left waiting: a rebuild now would change nothing.
    const QVariantMap totals = ui->model().totals();
    ui->model().recompute();
    EXPECT_EQ(ui->model().totals(), totals);
}

// Where nothing waits for the monitor (the software renderer here), a stream of changes is
// drawn at the pace of the screen's refresh, not a frame for every turn that changed something:
// the cart's rebuilds and the dialogs, which open and close turn after turn, alike; while the
// display is behind with its events, at every second refresh. What is shown at the end is the
// newest state.
TEST_F(MainScreenQmlTest, aStreamOfChangesIsDrawnAtMostOncePerRefresh)
{
    ui->model().paceByFrames(window);
    const int refreshMs = refreshIntervalMs(window->screen() ? window->screen()->refreshRate() : 0);
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "behind" : "keeping up");
        ui->model().drawLessWhileBehind([behind] { return behind; });
        int frames = 0;
        const QMetaObject::Connection counting = QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);
        int dialogsAdded = 0;
        const QMetaObject::Connection adding = QObject::connect(
            dialogs.model(), &QAbstractItemModel::rowsInserted, window, [&dialogsAdded] { ++dialogsAdded; });
        QElapsedTimer elapsed;
        elapsed.start();
        for (int turn = 1; turn <= 60; ++turn) {
            const std::string cart = R"({"orders":[{"id":"a","count":1,"voidItem":0,"rateOfDiscount":0,"tempRate":)"
                                     + std::to_string(turn) + R"(,"menu":{"name":"Flat White","sale_price":1,"cost":1},"modifiers":[]}]})";
            apply(cart.c_str());
            apply(turn % 2 ? R"({"Weight":1.25,"price":4.5})" : R"({"Weight":0})");
            QCoreApplication::processEvents();
            QThread::msleep(2);
            QCoreApplication::processEvents();
        }
        settle();
        const qint64 ms = elapsed.elapsed();
        QObject::disconnect(counting);
        QObject::disconnect(adding);
        // A frame at the start, then at most one per refresh (or two) after it.
        const qint64 most = ms / (refreshMs * (behind ? 2 : 1)) + 2;
        EXPECT_LE(frames, most) << frames << " frames in " << ms << " ms";
        EXPECT_LE(dialogsAdded, frames + 1) << dialogsAdded << " dialogs shown for " << frames << " frames";

        const QVariantMap totals = ui->model().totals();
        ui->model().recompute();
        EXPECT_EQ(ui->model().totals(), totals);
        EXPECT_EQ(dialogs.count(), 0) << "the last weight closed the dialog";
        EXPECT_EQ(dialogs.model()->rowCount(), 0);
    }
}

TEST(RefreshInterval, followsTheScreenWithinBounds)
{
    const struct
    {
        double rate;
        int ms;
    } cases[] = {{60, 16}, {59.94, 16}, {144, 6}, {0, 16}, {-1, 16}, {std::nan(""), 16}, {10, 33}, {1000, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(refreshIntervalMs(c.rate), c.ms) << c.rate;
}

TEST(RenderThread, onlyForTheSoftwareRendererOnXWhereNoLoopIsNamed)
{
    const struct
    {
        const char16_t *platform;
        const char16_t *backend;
        bool loopNamed;
        bool wanted;
    } cases[] = {
        {u"xcb", u"software", false, true},       {u"xcb", u"softwarecontext", false, true},
        {u"xcb", u"software", true, false},       {u"xcb", u"", false, false},
        {u"offscreen", u"software", false, false}, {u"wayland", u"software", false, false},
        {u"eglfs", u"software", false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wantsRenderThread(c.platform, c.backend, c.loopNamed), c.wanted)
            << QString::fromUtf16(c.platform).toStdString() << " " << QString::fromUtf16(c.backend).toStdString()
            << " " << c.loopNamed;
}
