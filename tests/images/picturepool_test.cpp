#include "images/imagedecode.h"
#include "images/picturepool.h"

#include "support/imagebytes.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Pictures of a carousel page's size: big enough for the pool to keep.
const QSize kPage(1024, 600);

QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// JPEG is lossy: near enough.
bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 240 && qRed(pixel) < 16 && qGreen(pixel) < 16;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 240 && qBlue(pixel) < 16 && qGreen(pixel) < 16;
}

TEST(PicturePoolTest, aPageIsDecodedIntoMemoryNoPageShowsAnyMore)
{
    PicturePool pool(4);
    const QByteArray red = pictureBytes(kPage.width(), kPage.height(), "JPG", Qt::red);
    const QByteArray blue = pictureBytes(kPage.width(), kPage.height(), "JPG", Qt::blue);

    QImage shown = imagedecode::decodeScaled(red, kPage, false, &pool);
    ASSERT_EQ(shown.size(), kPage);
    const uchar *redMemory = shown.constBits();
    EXPECT_EQ(pool.held(), 1);
    EXPECT_EQ(pool.free(), 0);

    // While the red page is on show, the next page gets memory of its own.
    QImage next = imagedecode::decodeScaled(blue, kPage, false, &pool);
    EXPECT_NE(next.constBits(), redMemory);
    EXPECT_TRUE(isBlue(centre(next)));
    EXPECT_TRUE(isRed(centre(shown))) << "a page on show was written over";

    // Once the red page is let go, the next picture is decoded into its memory, in full.
    shown = QImage();
    EXPECT_EQ(pool.free(), 1);
    const QImage reused = imagedecode::decodeScaled(blue, kPage, false, &pool);
    EXPECT_EQ(reused.constBits(), redMemory);
    EXPECT_TRUE(isBlue(centre(reused)));
    EXPECT_TRUE(isBlue(reused.pixel(0, 0)));
    EXPECT_TRUE(isBlue(reused.pixel(kPage.width() - 1, kPage.height() - 1)));

    // Memory of another size or format is not handed out.
    next = QImage();
    EXPECT_TRUE(pool.take(QSize(800, 480), QImage::Format_RGB32).isNull());
    EXPECT_TRUE(pool.take(kPage, QImage::Format_ARGB32_Premultiplied).isNull());
    EXPECT_FALSE(pool.take(kPage, QImage::Format_RGB32).isNull());
}

// A picture in four colours, one to each quarter, as a camera would send it.
QByteArray quarters(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width(), h = size.height();
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h / 2, Qt::red);
    painter.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    painter.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
    painter.end();
    return encodedPicture(image, "JPG", 95);
}

// Pages scaled down on the way: reduced by the decoder, then drawn to the exact size, into the
// same memory each time the carousel comes round.
TEST(PicturePoolTest, aScaledPageShowsTheRightPartInTheBoxEveryTime)
{
    const struct
    {
        const char *name;
        QSize picture;
        QSize box;
        bool fit;
        QSize shown;
    } cases[] = {
        {"full HD on 1280x800", {1920, 1080}, {1280, 800}, false, {1280, 800}},
        {"full HD fitted in 1280x800", {1920, 1080}, {1280, 800}, true, {1280, 720}},
        {"full HD on 800x480 (halved first)", {1920, 1080}, {800, 480}, false, {800, 480}},
        {"odd size on 800x480", {1921, 1081}, {800, 480}, false, {800, 480}},
        {"4K on 1024x768 (quartered first)", {3840, 2160}, {1024, 768}, false, {1024, 768}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PicturePool pool(6);
        const QByteArray bytes = quarters(c.picture);
        const uchar *first = nullptr;
        for (int round = 0; round < 3; ++round) {
            const QImage page = imagedecode::decodeScaled(bytes, c.box, c.fit, &pool);
            ASSERT_EQ(page.size(), c.shown);
            const int w = page.width(), h = page.height();
            const struct
            {
                QPoint at;
                QColor colour;
            } expected[] = {
                {{w / 4, h / 4}, Qt::red},
                {{3 * w / 4, h / 4}, Qt::green},
                {{w / 4, 3 * h / 4}, Qt::blue},
                {{3 * w / 4, 3 * h / 4}, Qt::white},
                {{1, 1}, Qt::red},
                {{w - 2, h - 2}, Qt::white},
            };
            for (const auto &e : expected) {
                const QColor seen = page.pixelColor(e.at);
                EXPECT_LT(qAbs(seen.red() - e.colour.red()) + qAbs(seen.green() - e.colour.green())
                              + qAbs(seen.blue() - e.colour.blue()), 24)
                    << "at " << e.at.x() << "," << e.at.y() << " round " << round;
            }
            if (round == 0)
                first = page.constBits();
            else
                EXPECT_EQ(page.constBits(), first) << "the page was not decoded into the pool's memory";
        }
        EXPECT_LE(pool.held(), 2) << "the page and at most the picture it was scaled from";
    }
}

TEST(PicturePoolTest, holdsAtMostItsCapacityAndGivesBackWhatIsFree)
{
    PicturePool pool(2);
    const auto page = [] {
        QImage image(kPage, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    QImage a = page(), b = page(), c = page();
    pool.lend(a);
    pool.lend(a); // the same picture twice counts once
    pool.lend(b);
    pool.lend(c); // full, and nothing free: not kept
    EXPECT_EQ(pool.held(), 2);

    a = QImage();
    pool.lend(c); // the free one makes room
    EXPECT_EQ(pool.held(), 2);
    EXPECT_EQ(pool.free(), 0);

    QImage small(64, 64, QImage::Format_RGB32);
    b = QImage();
    pool.lend(small);
    EXPECT_EQ(pool.held(), 2) << "a small picture is not worth keeping";

    pool.releaseUnused();
    EXPECT_EQ(pool.held(), 1) << "the page still shown stays";
    c = QImage();
    pool.releaseUnused();
    EXPECT_EQ(pool.held(), 0);
}

} // namespace
