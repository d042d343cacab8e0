/*
 * Checks the picture carousel from its turning rule up to the pixels in the window. Page turning
 * is driven on CarouselModel alone with a hand-moved clock, and picture loading on
 * MediaImageProvider alone. The window tests join the two: CachedPictures::put stores a file and
 * its cache entry, Customer::replaceImages hands over the URLs, and the drawn colours are read
 * back from a grab of the window. Turns follow the scheduler's clock while drawing takes real
 * time, so colours are polled for after the scheduler has been advanced.
 */
#include "screens/carouselmodel.h"
#include "screens/dialogstack.h"
#include "screens/mediaimage.h"
#include "screens/screenmodel.h"

#include "images/customer.h"
#include "images/mediacache.h"
#include "support/fakes.h"
#include "support/imagebytes.h"
#include "support/screenfixture.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QQuickTextureFactory>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A static plugin is dropped by the linker unless something refers to it, and the QML import of
// its module would then fail.
Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace {

TEST(CarouselAdvance, TurnsEveryThreeSecondsUnlessHeldOrCovered)
{
    // One moment in a case: the clock is brought to atMs, the action is carried out, and only then
    // is the page compared.
    struct Step
    {
        // Counted from setActive(true). It must not be smaller than in the step before, since the
        // clock is moved by the difference.
        qint64 atMs;
        const char *action; // "", "press", "release", "dialog", "close"
        int page;
    };
    // Held: the release at 5500 starts a full wait, so the turn comes at 5500 + 3000 = 8500. Under
    // a dialog: the turn due at 3000 is lost, and closing at 4000 starts no new wait, which would
    // end at 7000; the next turn keeps the old rhythm, at 6000.
    const struct
    {
        const char *name;
        int count;
        std::vector<Step> steps;
    } cases[] = {
        {"three pages wrap", 3, {{2999, "", 0}, {3000, "", 1}, {6000, "", 2}, {9000, "", 0}, {12000, "", 1}}},
        {"a single page never moves", 1, {{3000, "", 0}, {30000, "", 0}}},
        {"held, then three seconds after release",
         3,
         {{1000, "press", 0}, {5000, "", 0}, {5500, "release", 0}, {8499, "", 0}, {8500, "", 1}}},
        {"a due advance is skipped under a dialog",
         2,
         {{2000, "dialog", 0}, {3000, "", 0}, {4000, "close", 0}, {5999, "", 0}, {6000, "", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler clock;
        DialogStack dialogs{nullptr};
        CarouselModel carousel(dialogs, clock);
        carousel.setCount(c.count);
        carousel.setActive(true);
        const qint64 start = clock.now;
        for (const Step &step : c.steps) {
            // Moves by what is left until the step: after the one at 2999, the one at 3000
            // advances by 1 ms.
            clock.advance(start + step.atMs - clock.now);
            const std::string action = step.action;
            if (action == "press")
                carousel.setPressed(true);
            else if (action == "release")
                carousel.setPressed(false);
            else if (action == "dialog")
                dialogs.openPairingDialog("12");
            else if (action == "close")
                dialogs.closeTopmost();
            EXPECT_EQ(carousel.currentIndex(), step.page) << "at " << step.atMs << " ms";
        }
    }
}

TEST(CarouselAdvance, NewPagesStartAtTheFirstAndADragRestartsTheCountdown)
{
    ManualScheduler clock;
    DialogStack dialogs{nullptr};
    CarouselModel carousel(dialogs, clock);
    carousel.setCount(3);
    clock.advance(9000);
    EXPECT_EQ(carousel.currentIndex(), 0) << "not on screen";
    carousel.setActive(true);
    clock.advance(3000);
    ASSERT_EQ(carousel.currentIndex(), 1);
    carousel.showIndex(-1); // dragged back past the first page
    // Indexes wrap backwards as well: with three pages, -1 becomes 2.
    EXPECT_EQ(carousel.currentIndex(), 2);
    clock.advance(2999);
    EXPECT_EQ(carousel.currentIndex(), 2);
    clock.advance(1);
    EXPECT_EQ(carousel.currentIndex(), 0);
    // Turns to page 1, so that the 0 after setCount comes from the new count resetting the index.
    clock.advance(3000);
    carousel.setCount(4);
    EXPECT_EQ(carousel.currentIndex(), 0);
    carousel.setActive(false);
    // Time for ten turns: were it still turning, four pages would leave it on 10 mod 4 = 2, not 0.
    clock.advance(30000);
    EXPECT_EQ(carousel.currentIndex(), 0);
}

// A media cache with pictures placed in it as the catalog refresh leaves them.
class CachedPictures
{
public:
    CachedPictures() : cache(home.path(), clock) {}

    // Writes the bytes under the name the cache derives from the URL, then records the entry, with
    // no download. The bytes are not checked here, so a damaged picture can be placed too.
    QString put(const QString &url, const QByteArray &bytes)
    {
        const QString key = CustomerDisplayMediaCache::keyFor(url);
        const QString extension = CustomerDisplayMediaCache::_extension(url);
        QFile file(cache.files().filePath(key, extension));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // QFile buffers what is written; closing puts it on disk before the entry is recorded.
        file.close();
        cache.files().record(key, url, extension, CustomerDisplayMediaCache::kMaxAgeMs);
        return url;
    }

    // The cache is built from the home folder's path and the clock, so it stays declared after
    // both: members are made in this order and destroyed in reverse.
    TempHome home;
    ManualScheduler clock;
    CustomerDisplayMediaCache cache;
};

TEST(MediaImages, ServeOnlyCachedPicturesThatDecode)
{
    CachedPictures pictures;
    const QString wide = pictures.put("https://cdn.example/wide.png", pictureBytes(400, 100, "PNG", Qt::red));
    // Has a cache entry but cannot be decoded, whereas the absent picture has no entry: two
    // separate ways to fail.
    const QString broken = pictures.put("https://cdn.example/broken.jpg", "<html>oops</html>");
    const QString absent = "https://cdn.example/never-fetched.png";
    MediaImageProvider provider(pictures.cache);

    const auto load = [&](const QString &source, QSize size) {
        // The QML engine hands a provider only what follows its name in the source, so the prefix
        // is cut off here too.
        const QString id = source.mid(QStringLiteral("image://media/").size());
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        // The answer comes asynchronously; the picture and the error text are read only after it
        // has finished.
        EXPECT_TRUE(finished.wait(10000));
        // The caller owns the factory. A null one becomes a null image, which the error cases
        // expect.
        std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        return std::make_pair(texture ? texture->image() : QImage(), response->errorString());
    };

    const struct
    {
        const char *name;
        QString source;
        QSize size;
        QSize expected; // empty: an error
    } cases[] = {
        {"cover crops to the size", mediaImageSource(wide, false, 0), QSize(100, 100), QSize(100, 100)},
        {"fit keeps the whole picture", mediaImageSource(wide, true, 0), QSize(100, 100), QSize(100, 25)},
        {"rounded", mediaImageSource(wide, false, 16), QSize(80, 60), QSize(80, 60)},
        {"no size asked: bounded", mediaImageSource(wide, true, 0), QSize(), QSize(400, 100)},
        {"damaged file", mediaImageSource(broken, false, 0), QSize(100, 100), QSize()},
        {"not in the cache", mediaImageSource(absent, false, 0), QSize(100, 100), QSize()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [image, error] = load(c.source, c.size);
        // QSize() is -1 by -1 and so not valid, which marks the error cases; a size of 0 by 0
        // would count as valid.
        if (c.expected.isValid())
            EXPECT_EQ(image.size(), c.expected);
        else
            EXPECT_TRUE(image.isNull());
        EXPECT_EQ(error.isEmpty(), c.expected.isValid());
    }
    // The right size alone would not show that the picture was painted. PNG is lossless, so the
    // colour can be compared exactly.
    const QImage covered = load(mediaImageSource(wide, false, 0), QSize(100, 100)).first;
    EXPECT_EQ(covered.pixelColor(50, 50).rgb(), QColor(Qt::red).rgb());
}

// The main screen over a started state with pictures in the media cache, software renderer.
class CarouselScreenTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The pictures are cached before the window is made, so each of these URLs can be served
        // as soon as a test hands it to the customer.
        for (const auto &[name, colour] : {std::pair{"red", Qt::red}, {"green", Qt::green}, {"blue", Qt::blue}})
            urls.push_back(pictures
                               .put(QStringLiteral("https://cdn.example/%1.jpg").arg(QLatin1String(name)),
                                    pictureBytes(640, 360, "JPG", colour))
                               .toStdString());
        MainWindowTest::SetUp();
        connect();
        showWindow(QSize(1280, 720), [this](ScreenUi &screen) { screen.showImages(customer, pictures.cache); });
    }
    // The colour in the middle of the window, once drawn.
    QRgb middle() const
    {
        // The middle is taken from the grabbed frame's own size, which can differ from the
        // window's on a scaled screen.
        const QImage frame = window->grabWindow();
        return frame.pixelColor(frame.width() / 2, frame.height() / 2).rgb();
    }
    static bool near(QRgb a, QColor b)
    {
        // JPEG shifts colours a little, hence the tolerance. Pure red, green and blue differ by
        // 255 in two channels, so 40 cannot confuse them.
        return qAbs(qRed(a) - b.red()) < 40 && qAbs(qGreen(a) - b.green()) < 40 && qAbs(qBlue(a) - b.blue()) < 40;
    }

    CachedPictures pictures;
    std::vector<std::string> urls;
    Customer customer;
};

TEST_F(CarouselScreenTest, PlaysTheCachedPicturesInTurn)
{
    customer.replaceImages(urls);
    QTRY_VERIFY(shown("carousel") != nullptr);
    EXPECT_EQ(shown("carousel")->property("count").toInt(), 3);
    EXPECT_NE(shown("logoBadge"), nullptr);
    QTRY_VERIFY(near(middle(), Qt::red));
    // Ending on red again shows the wrap from the last picture to the first.
    for (const QColor colour : {QColor(Qt::green), QColor(Qt::blue), QColor(Qt::red)}) {
        scheduler.advance(3000);
        QTRY_VERIFY(near(middle(), colour));
    }

    // one picture stands alone and does not move
    customer.replaceImages({urls[1]});
    QTRY_VERIFY(shown("singleAd") != nullptr);
    EXPECT_EQ(shown("carousel"), nullptr);
    QTRY_VERIFY(near(middle(), Qt::green));
    scheduler.advance(9000);
    // Gives a wrong turn real time to be drawn; a polling check would pass at its first look.
    QTest::qWait(50);
    EXPECT_TRUE(near(middle(), Qt::green));
}

TEST_F(CarouselScreenTest, PortraitShowsTheFirstPictureBelowWelcome)
{
    customer.replaceImages(urls);
    window->resize(720, 1280);
    QTRY_VERIFY(shown("welcomePage") != nullptr);
    QTRY_VERIFY(shown("welcomeImageCard") != nullptr);
    QQuickItem *card = shown("welcomeImageCard");
    ASSERT_NE(card, nullptr);
    // The card's own coordinates are turned into the window's, since the colour is read from a
    // grab of the whole window.
    const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    QTRY_VERIFY(near(window->grabWindow().pixelColor(centre.toPoint()).rgb(), Qt::red));

    // a picture the cache does not have shows the fallback, not a network fetch
    customer.replaceImages({"https://cdn.example/not-cached.png"});
    QTRY_VERIFY(!near(window->grabWindow().pixelColor(centre.toPoint()).rgb(), Qt::red));
    // Looks 8 pixels inside the card's right edge, at half height. The centre found earlier is
    // reused, so the card has to keep its place when the picture changes.
    QTRY_VERIFY(window->grabWindow().pixelColor(centre.toPoint() + QPoint(card->width() / 2 - 8, 0)).rgb()
                == QColor::fromRgba(0xFFF5F3EF).rgb());
}

} // namespace
