// The display's own QR drawing: the smallest code at level L, black and white only with every
// module edge on a whole pixel, and a picture that a real decoder reads back.
#include "screens/qrcode.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace {

// The side of a code of version v.
int sideOf(int version)
{
    return 17 + 4 * version;
}

std::string address(std::size_t length)
{
    std::string text = "https://pay.example/checkout/";
    for (std::size_t i = 0; text.size() < length; ++i)
        text += char('a' + i % 26);
    return text.substr(0, length);
}

QImage drawn(const QrMatrix &matrix, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    paintQr(painter, matrix, image.rect());
    return image;
}

// The text zbarimg reads from `image`, or what went wrong.
QString decode(const QImage &image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(path))
        return QStringLiteral("<cannot save>");
    QProcess zbar;
    zbar.start(QStringLiteral(ZBARIMG_PATH), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("<zbarimg did not run: install zbar-tools with scripts/setup>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).chopped(1);
}

TEST(QrCodeTest, smallestVersionAtLevelLAndNothingForTooMuch)
{
    const struct
    {
        std::size_t length;
        int version;
    } cases[] = {
        // Byte-mode capacities at level L: 17 bytes in version 1, 32 in 2, 458 in 14, 520 in 15.
        {17, 1},
        {18, 2},
        {32, 2},
        {458, 14},
        {459, 15},
        {500, 15},
        {2953, 40},
        {2954, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const QrMatrix matrix = encodeQr(address(c.length));
        EXPECT_EQ(matrix.size, c.version ? sideOf(c.version) : 0);
    }
    EXPECT_TRUE(encodeQr("").isEmpty());
}

TEST(QrCodeTest, modulesAreCrispAndTheCodeReadsBack)
{
    const std::string text = address(500);
    const QrMatrix matrix = encodeQr(text);
    ASSERT_FALSE(matrix.isEmpty());
    // 174: the 210 square less its inner margin of 8 and the quiet margin of 10 on each side;
    // the others are sizes where modules cannot all be equally wide.
    for (const int side : {174, 100, 77 * 3 + 1, 500}) {
        SCOPED_TRACE(side);
        const QImage image = drawn(matrix, side);
        int grey = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb p = image.pixel(x, y);
                grey += p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255);
            }
        EXPECT_EQ(grey, 0) << "only black and white, on whole pixels";
        // The top-left finder pattern fills its corner: the first module is dark.
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
        if (side >= 2 * matrix.size) {
            QImage quiet(side + 40, side + 40, QImage::Format_RGB32);
            quiet.fill(Qt::white);
            QPainter(&quiet).drawImage(20, 20, image);
            EXPECT_EQ(decode(quiet).toStdString(), text);
        }
    }
}

// The mask is fixed rather than searched for (the search is eight encodings), so the codes must
// read back for texts whose bits are far from random too.
TEST(QrCodeTest, codesOfUnevenTextsReadBack)
{
    const std::string base = "https://pay.example/checkout/";
    const std::string texts[] = {
        "x",
        base + std::string(470, 'a'),
        base + std::string(470, '0'),
        base + std::string(200, '/') + std::string(200, '~'),
        std::string(300, ' '),
        base + "?amount=42.50&currency=NZD&session=0000000000000000000000000000000000000000",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const QrMatrix matrix = encodeQr(text);
        ASSERT_FALSE(matrix.isEmpty());
        const int side = 4 * matrix.size;
        QImage quiet(side + 40, side + 40, QImage::Format_RGB32);
        quiet.fill(Qt::white);
        QPainter(&quiet).drawImage(20, 20, drawn(matrix, side));
        EXPECT_EQ(decode(quiet).toStdString(), text);
    }
}

TEST(QrCodeTest, aTextTooLongDrawsAPlainWhiteSquare)
{
    const QImage image = drawn(encodeQr(address(4000)), 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255));
}

TEST(QrCodeTest, theItemDrawsCrispModulesAtAnyDevicePixelRatio)
{
    const std::string text = address(120);
    QrCodeItem item;
    item.setSize(QSizeF(194, 194));
    item.setQuietMargin(10);
    item.setText(QString::fromStdString(text));
    ASSERT_TRUE(item.encoded());
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const int side = int(194 * ratio);
        QImage image(side, side, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            item.paint(&painter);
        }
        int grey = 0;
        int black = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb p = image.pixel(x, y);
                black += p == qRgb(0, 0, 0);
                grey += p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255);
            }
        EXPECT_EQ(grey, 0);
        // The quiet margin of 10 logical pixels stays white; the code fills what is inside it.
        const int margin = int(10 * ratio);
        EXPECT_EQ(image.pixel(margin - 1, margin - 1), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(margin, margin), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(side - margin - 1, margin), qRgb(0, 0, 0)) << "the top-right finder reaches the margin";
        EXPECT_GT(black, side * side / 5);
        image.setDevicePixelRatio(1);
        QImage padded(side + 40, side + 40, QImage::Format_RGB32);
        padded.fill(Qt::white);
        QPainter(&padded).drawImage(20, 20, image);
        EXPECT_EQ(decode(padded).toStdString(), text);
    }
}

} // namespace
