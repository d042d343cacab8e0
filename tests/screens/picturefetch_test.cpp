// Fetching the crypto payment picture from a real server on loopback: a picture arrives; every
// answer that is not a reasonable picture, and every address that is not http(s), fails with
// nothing shown; a new address cancels the fetch before it.
#include "screens/picturefetch.h"

#include "support/localhttpserver.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <vector>

namespace {

QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The checksum that closes each PNG chunk, worked out bit by bit. 0u - (crc & 1u) is all ones when
// the lowest bit is set and zero otherwise, so the constant is mixed in only for a set bit,
// without a branch.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // char may be signed: without the cast a byte from 0x80 up would be sign-extended and
        // change the upper 24 bits too.
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data; both are big-endian.
// An IEND without data comes to 12 bytes: length 0, type and checksum.
QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    char length[4];
    char crc[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    qToBigEndian<quint32>(crc32(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

// A PNG whose header claims 30000 × 30000 pixels; decoding it would need gigabytes.
QByteArray hugePng()
{
    // 30000 × 30000 is 900 million pixels, 3.6 GB at four bytes each. The chunks carry matching
    // checksums, so a decoder meets the claimed size and not a damaged header.
    char dims[8];
    qToBigEndian<quint32>(30000, dims);
    qToBigEndian<quint32>(30000, dims + 4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", QByteArray(dims, 8) + QByteArray("\x08\x02\x00\x00\x00", 5))
           + chunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND", {});
}

class PictureFetchTest : public ::testing::Test
{
protected:
    // The fourth value of an answer, when true, holds it back for good; the fifth, when false,
    // sends the body without declaring its length.
    void SetUp() override
    {
        ASSERT_TRUE(server.listening());
        server.route("/qr.png", {200, "image/png", png(QSize(120, 120), Qt::blue), false});
        server.route("/page.html", {200, "text/html", "<html><body>pay here</body></html>", false});
        server.route("/big.png", {200, "image/png", QByteArray(20 * 1024 * 1024, 'x'), false});
        server.route("/huge.png", {200, "image/png", hugePng(), false});
        server.route("/slow.png", {200, "image/png", {}, true});
        server.route("/undeclared.png", {200, "image/png", QByteArray(20 * 1024 * 1024, 'x'), false, false});
    }

    LocalHttpServer server;
};

TEST_F(PictureFetchTest, aPictureArrives)
{
    PictureFetch fetch;
    QSignalSpy arrived(&fetch, &PictureFetch::arrived);
    QSignalSpy failed(&fetch, &PictureFetch::failed);
    fetch.fetch(server.url(QStringLiteral("/qr.png")));
    // wait() runs the event loop, which the transfer needs to make progress.
    ASSERT_TRUE(arrived.wait(10000));
    const QImage picture = arrived.at(0).at(0).value<QImage>();
    EXPECT_EQ(picture.size(), QSize(120, 120));
    EXPECT_EQ(picture.pixel(60, 60), QColor(Qt::blue).rgb());
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(fetch.busy());
}

TEST_F(PictureFetchTest, whatIsNoReasonablePictureFails)
{
    PictureFetch::Limits limits;
    // Far below the 10 seconds waited for a failure, so it is the fetch that gives up on the
    // silent server and not the test.
    limits.timeoutMs = 500;
    const struct
    {
        const char *what;
        QString address;
        const char *reason;
        bool asked;
    } cases[] = {
        {"a missing picture", server.url(QStringLiteral("/missing.png")), "", true},
        {"an HTML page", server.url(QStringLiteral("/page.html")), "not a picture", true},
        {"a 20 MB body", server.url(QStringLiteral("/big.png")), "larger than", true},
        {"a picture of 30000 × 30000", server.url(QStringLiteral("/huge.png")), "too large", true},
        {"a server that never answers", server.url(QStringLiteral("/slow.png")), "", true},
        {"an ftp address", QStringLiteral("ftp://127.0.0.1/qr.png"), "not an http or https address", false},
        {"a file", QStringLiteral("file:///etc/hostname"), "not an http or https address", false},
        {"no address", QStringLiteral("qr.png"), "not an http or https address", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PictureFetch fetch(limits);
        QSignalSpy arrived(&fetch, &PictureFetch::arrived);
        QSignalSpy failed(&fetch, &PictureFetch::failed);
        const int before = server.requests();
        fetch.fetch(c.address);
        // wait() counts only signals emitted while it runs. A refused address must therefore fail
        // from the event loop too, not from inside fetch(), or this would time out.
        ASSERT_TRUE(failed.wait(10000));
        EXPECT_TRUE(failed.at(0).at(0).toString().contains(QLatin1String(c.reason)))
            << failed.at(0).at(0).toString().toStdString();
        // A refused address must not reach the server at all; the others must.
        EXPECT_EQ(server.requests() > before, c.asked);
        // Time for a late second signal: each fetch has to report exactly once.
        QTest::qWait(20);
        EXPECT_EQ(arrived.count(), 0);
        EXPECT_EQ(failed.count(), 1);
    }
}

TEST_F(PictureFetchTest, aBodyWithoutADeclaredLengthIsCutOffToo)
{
    PictureFetch::Limits limits;
    limits.maxBytes = 64 * 1024;
    PictureFetch fetch(limits);
    QSignalSpy failed(&fetch, &PictureFetch::failed);
    // No length to refuse up front: the bytes that come count, 20 MB against a 64 KB limit.
    fetch.fetch(server.url(QStringLiteral("/undeclared.png")));
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(QLatin1String("larger than")));
}

TEST_F(PictureFetchTest, aNewAddressCancelsTheFetchBeforeIt)
{
    PictureFetch fetch;
    QSignalSpy arrived(&fetch, &PictureFetch::arrived);
    QSignalSpy failed(&fetch, &PictureFetch::failed);
    fetch.fetch(server.url(QStringLiteral("/slow.png")));
    // Lets the first request get under way, so that the second call meets a running fetch.
    QTest::qWait(50);
    fetch.fetch(server.url(QStringLiteral("/qr.png")));
    ASSERT_TRUE(arrived.wait(10000));
    // A late report from the cancelled fetch would show up in this time.
    QTest::qWait(50);
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_EQ(failed.count(), 0) << "the first fetch reports nothing";
}

} // namespace
