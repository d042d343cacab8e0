/*
 * Tests the media cache in layers: how an address becomes a key and an extension, which bytes
 * count as a picture, how a picture is decoded to cover a box, how downloads are retried,
 * redirected and timed out, and how the file index recovers and limits its size. MediaCacheTest
 * joins a temporary folder, a loopback back end and a hand-driven clock. Its tests request an
 * address, run the event loop until the callback comes, then compare request counts with the files
 * and index entries. Expiry and time limits follow that clock, so they move only with advance().
 */
#include "images/imagedecode.h"
#include "images/mediacache.h"

#include "image-backend/imagebackend.h"
#include "support/fakes.h"
#include "support/imagebytes.h"
#include "support/rununtil.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <optional>

namespace {

// A key joins two hexadecimal hashes of the UTF-8 bytes: 32-bit FNV-1a, then a sum multiplied by
// 31 before each byte is added. For "abc" the second is 97 * 961 + 98 * 31 + 99 = 96354,
// hexadecimal 17862. The empty address leaves both at their starting values.
TEST(MediaKeys, HashTheAddressBytes)
{
    const struct
    {
        const char *address;
        const char *key;
    } cases[] = {
        {"abc", "customer-display-1a47e90b-17862"},
        {"", "customer-display-811c9dc5-0"},
        {"a", "customer-display-e40c292c-61"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CustomerDisplayMediaCache::keyFor(QString::fromUtf8(c.address)), QLatin1String(c.key)) << c.address;
    EXPECT_NE(CustomerDisplayMediaCache::keyFor(QStringLiteral("https://a.example/X.png")),
              CustomerDisplayMediaCache::keyFor(QStringLiteral("https://a.example/x.png")));
    // bytes above 127 count as unsigned: "é" is C3 A9
    EXPECT_EQ(CustomerDisplayMediaCache::keyFor(QStringLiteral("\u00e9")), QStringLiteral("customer-display-%1-%2")
              .arg(((((2166136261u ^ 0xc3u) * 16777619u) ^ 0xa9u) * 16777619u), 0, 16).arg(0xc3u * 31u + 0xa9u, 0, 16));
}

// The extension is what follows the last dot of the last path segment, in lower case; query and
// fragment play no part, so pic.webp#frag.png gives webp. With no dot, nothing after it, a hyphen
// or six letters there, the result is "file".
TEST(MediaKeys, ExtensionFromThePath)
{
    const struct
    {
        const char *address;
        const char *extension;
    } cases[] = {
        {"https://a.example/pic.JPG", "jpg"},
        {"https://a.example/pic.jpeg?v=2&x=y.png", "jpeg"},
        {"https://a.example/a.b/c", "file"},
        {"https://a.example/pic.abcdef", "file"},
        {"https://a.example/pic.", "file"},
        {"https://a.example/pic", "file"},
        {"https://a.example/", "file"},
        {"https://a.example/pic.we-b", "file"},
        {"https://a.example/x.tar.gz", "gz"},
        {"https://a.example/pic.webp#frag.png", "webp"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CustomerDisplayMediaCache::_extension(QLatin1String(c.address)), QLatin1String(c.extension)) << c.address;
}

// A size in the header is not enough: the bare 4 x 3 header fails where the 4 x 3 picture passes.
// 4097 x 4096 is 16,781,312 pixels, one column of 4096 more than 4096 x 4096.
TEST(ImageValidation, OnlyAFirstFrameWithPixelsPasses)
{
    const QByteArray png = pictureBytes(4, 3);
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"png", png, true},
        {"jpeg", pictureBytes(16, 9, "JPG"), true},
        {"bmp", pictureBytes(2, 2, "BMP"), true},
        {"one pixel", pictureBytes(1, 1), true},
        {"zero bytes", QByteArray(), false},
        {"html page", "<!DOCTYPE html><html><body>Not found</body></html>", false},
        {"truncated png", png.left(png.size() / 2), false},
        {"header only", pngHeaderOnly(4, 3), false},
        {"zero wide", pngHeaderOnly(0, 30), false},
        {"zero high", pngHeaderOnly(30, 0), false},
        {"60000 x 60000 header", pngHeaderOnly(60000, 60000), false},
        {"just above the pixel cap", pngHeaderOnly(4097, 4096), false},
        // Found by the fuzzer: the headers pass the cap, the frames decode beyond it.
        {"GIF larger than its header", QByteArray::fromBase64("R0lGODlhASwAAIABAP///wAAACwAAQABAAACBkwBAA=="), false},
        {"GIF frame beyond its screen", QByteArray::fromBase64("R0lGODlhSAMDV0VCUCEAACwA/gA9AAAGAAAAAQAgAAAAAEIABAAsAABXRUJQADs="), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isCustomerDisplayImageBytesValid(c.bytes), c.valid) << c.name;
}

// Covering a box decodes only the part of the picture that shows: a long, thin picture scaled
// whole before the crop would need tens of gigabytes at screen size.
TEST(ImageDecoding, CoverShowsTheMiddleOfAnyShapeInExactlyTheBox)
{
    // Red with a blue square of the shorter side's length in the middle.
    const auto marked = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        const int side = qMin(width, height);
        for (int y = (height - side) / 2; y < (height + side) / 2; ++y)
            for (int x = (width - side) / 2; x < (width + side) / 2; ++x)
                image.setPixel(x, y, QColor(Qt::blue).rgb());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // PNG keeps colours exactly, which the comparison with pure blue below relies on.
        image.save(&buffer, "PNG");
        return bytes;
    };
    // Covering scales by the larger of the two ratios. The 2 x 16384 picture needs 1920 / 2 = 960,
    // so the box shows just 1080 / 960 = 1.125 of its rows. The 400 x 100 picture keeps its size,
    // and columns 150 to 249, exactly the blue square, show.
    const struct
    {
        const char *name;
        QSize picture;
        QSize box;
    } cases[] = {
        {"tall and thin", {2, 16384}, {1920, 1080}},
        {"wide and thin", {16384, 2}, {1080, 1920}},
        {"wider than the box", {400, 100}, {100, 100}},
        {"smaller than the box", {30, 20}, {300, 300}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is false to cover the box; true would fit the whole picture inside
        // it.
        const QImage image = imagedecode::decodeScaled(marked(c.picture.width(), c.picture.height()), c.box, false);
        ASSERT_EQ(image.size(), c.box);
        EXPECT_EQ(image.pixelColor(c.box.width() / 2, c.box.height() / 2).rgb(), QColor(Qt::blue).rgb());
    }
}

// A cache in a temporary folder and the reference back end on loopback serving three pictures.
class MediaCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.listen());
        for (const char *name : {"a.png", "b.png", "c.jpg", "logo.png"})
            backend.putFile(QLatin1String(name), pictureBytes(32, 18, QLatin1String(name).endsWith(QLatin1String("jpg")) ? "JPG" : "PNG"));
        cache.emplace(home.path(), clock);
    }

    // Asks for one address and runs the event loop until the callback answers. If none comes
    // before runUntil returns, the result stays empty and equals neither true nor false, so either
    // expectation fails.
    std::optional<bool> ensure(const QString &url)
    {
        std::optional<bool> result;
        cache->ensureAvailable(url, [&](bool ok) { result = ok; });
        runUntil([&] { return result.has_value(); });
        return result;
    }

    QString url(const char *name) const { return backend.mediaUrl(QLatin1String(name)); }
    QString path(const char *name) const { return "/media/" + QLatin1String(name); }
    QString cachedFile(const char *name) const { return cache->cachedFile(url(name)); }

    // Whatever the cache kept in memory goes, while the folder and the clock stay. The old cache
    // is destroyed before the new one opens the same folder.
    void restart()
    {
        cache.reset();
        cache.emplace(home.path(), clock);
    }

    TempHome home;
    ManualScheduler clock;
    ImageBackend backend;
    // Declared last so that it is destroyed first, while the folder, clock and back end still
    // exist; optional so that restart() can rebuild it.
    std::optional<CustomerDisplayMediaCache> cache;
};

TEST_F(MediaCacheTest, DownloadsOnceAndThenServesFromDisk)
{
    EXPECT_EQ(ensure(url("a.png")), true);
    EXPECT_EQ(backend.requestCount(path("a.png")), 1);
    EXPECT_FALSE(cachedFile("a.png").isEmpty());
    EXPECT_TRUE(cachedFile("a.png").endsWith(CustomerDisplayMediaCache::keyFor(url("a.png")) + ".png"));

    EXPECT_EQ(ensure(url("a.png")), true);
    EXPECT_EQ(backend.requestCount(path("a.png")), 1);
}

TEST_F(MediaCacheTest, SurvivesARestartWithoutNetwork)
{
    const QString a = url("a.png");
    const QString c = url("c.jpg");
    ASSERT_EQ(ensure(a), true);
    ASSERT_EQ(ensure(c), true);
    restart();
    // From here no request can be answered, so both pictures must come from the folder; the total
    // of 2 is the downloads before the restart.
    backend.close();
    EXPECT_EQ(ensure(a), true);
    EXPECT_EQ(ensure(c), true);
    EXPECT_EQ(backend.requestCount(), 2);
}

TEST_F(MediaCacheTest, ReplacesACachedFileThatIsDamagedOrGone)
{
    ASSERT_EQ(ensure(url("a.png")), true);
    ASSERT_EQ(ensure(url("b.png")), true);
    {
        // The inner scope closes the file, which flushes the garbage to disk before the cache
        // looks at it again.
        QFile file(cachedFile("a.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("garbage");
    }
    ASSERT_TRUE(QFile::remove(cachedFile("b.png")));

    EXPECT_EQ(ensure(url("a.png")), true);
    EXPECT_EQ(ensure(url("b.png")), true);
    EXPECT_EQ(backend.requestCount(path("a.png")), 2);
    EXPECT_EQ(backend.requestCount(path("b.png")), 2);
    EXPECT_TRUE(isCustomerDisplayImageBytesValid([&] {
        QFile file(cachedFile("a.png"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }()));
}

TEST_F(MediaCacheTest, RenewsAnExpiredEntryWithoutDownloading)
{
    ASSERT_EQ(ensure(url("a.png")), true);
    const QString key = CustomerDisplayMediaCache::keyFor(url("a.png"));
    // One second past the entry's validity. The file is still a good picture, so only the validity
    // is renewed, counted from now, and the request count stays 1.
    clock.advance(CustomerDisplayMediaCache::kMaxAgeMs + 1000);
    EXPECT_EQ(ensure(url("a.png")), true);
    EXPECT_EQ(backend.requestCount(path("a.png")), 1);
    EXPECT_EQ(cache->files().lookup(key)->validUntilMs, clock.now + CustomerDisplayMediaCache::kMaxAgeMs);

    // still valid: not rewritten
    clock.advance(1000);
    EXPECT_EQ(ensure(url("a.png")), true);
    // The entry was renewed 1000 ms ago, so an untouched limit is clock.now - 1000 plus the
    // maximum age; a rewrite would put it 1000 ms later.
    EXPECT_EQ(cache->files().lookup(key)->validUntilMs, clock.now - 1000 + CustomerDisplayMediaCache::kMaxAgeMs);
}

TEST_F(MediaCacheTest, HostileAnswersNeverReachTheCache)
{
    backend.putFile(QStringLiteral("empty.png"), QByteArray());
    backend.putFile(QStringLiteral("page.png"), "<html><body>Sorry</body></html>");
    backend.putFile(QStringLiteral("bomb.png"), pngHeaderOnly(60000, 60000));
    backend.putFile(QStringLiteral("flat.png"), pngHeaderOnly(0, 500));
    // The faults set on b.png, c.jpg and a.png replace the good pictures that SetUp() put under
    // those names.
    ImageBackend::Fault truncated;
    truncated.kind = ImageBackend::Fault::Kind::Truncated;
    backend.setFault(path("b.png"), truncated);
    ImageBackend::Fault huge;
    huge.kind = ImageBackend::Fault::Kind::Huge;
    huge.bytes = 40LL * 1024 * 1024;
    backend.setFault(path("huge.png"), huge);
    ImageBackend::Fault html;
    html.kind = ImageBackend::Fault::Kind::Html;
    backend.setFault(path("c.jpg"), html);
    ImageBackend::Fault missing;
    missing.kind = ImageBackend::Fault::Kind::NotFound;
    backend.setFault(path("a.png"), missing);
    ImageBackend::Fault toFile;
    toFile.kind = ImageBackend::Fault::Kind::Redirect;
    toFile.location = QStringLiteral("file:///etc/passwd");
    backend.setFault(path("secret.png"), toFile);

    for (const char *name : {"empty.png", "page.png", "bomb.png", "flat.png", "b.png", "huge.png", "c.jpg", "a.png",
                             "secret.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ensure(url(name)), false);
        // tried twice, then given up
        EXPECT_EQ(backend.requestCount(path(name)), 2);
        EXPECT_TRUE(cachedFile(name).isEmpty());
    }
    EXPECT_EQ(cache->files().count(), 0);
    // A rejected download may leave no file either; Hidden is included so that a leftover with a
    // leading dot would be found too.
    EXPECT_TRUE(QDir(cache->files().folder() + "/files").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(MediaCacheTest, FollowsAtMostFiveRedirects)
{
    // /r1 -> /r2 -> ... -> /rN -> a.png
    const auto chain = [&](int hops) {
        // chain(5) sets up /r5-1 to /r5-5, five redirects with the last one leading to the
        // picture. The number of hops is part of each path, so the second chain shares no address,
        // and so no cache entry, with the first.
        for (int i = 1; i <= hops; ++i) {
            ImageBackend::Fault redirect;
            redirect.kind = ImageBackend::Fault::Kind::Redirect;
            redirect.location = i < hops ? backend.baseUrl().toString() + QStringLiteral("/r%1-%2").arg(hops).arg(i + 1)
                                         : url("a.png");
            backend.setFault(QStringLiteral("/r%1-%2").arg(hops).arg(i), redirect);
        }
        return backend.baseUrl().toString() + QStringLiteral("/r%1-1").arg(hops);
    };
    EXPECT_EQ(ensure(chain(5)), true);
    EXPECT_EQ(backend.requestCount(path("a.png")), 1);
    EXPECT_EQ(ensure(chain(6)), false);
}

TEST_F(MediaCacheTest, ASlowDownloadEndsAtItsTimeLimit)
{
    ImageBackend::Fault slow;
    slow.kind = ImageBackend::Fault::Kind::Slow;
    slow.delayMs = 60000;
    backend.setFault(path("a.png"), slow);
    std::optional<bool> result;
    // Called directly because ensure() would wait for the final answer, and the clock has to move
    // while the download is still running.
    cache->ensureAvailable(url("a.png"), [&](bool ok) { result = ok; });
    // The request must arrive before the clock moves, so that the limit ends a download under way.
    // The first limit leads to a second attempt without calling back; the second limit gives the
    // final false.
    ASSERT_TRUE(runUntil([&] { return backend.requestCount(path("a.png")) == 1; }));
    clock.advance(CustomerDisplayMediaCache::kDownloadLimitMs);
    ASSERT_TRUE(runUntil([&] { return backend.requestCount(path("a.png")) == 2; }));
    EXPECT_FALSE(result.has_value());
    clock.advance(CustomerDisplayMediaCache::kDownloadLimitMs);
    EXPECT_EQ(result, false);
}

TEST_F(MediaCacheTest, PreparesACatalogOneAddressAtATime)
{
    const auto prepare = [&](const CustomerDisplayImageCatalog &catalog) {
        // The outer optional tells whether the callback ran, the inner one is its answer; value_or
        // turns a missing answer into nullopt as well.
        std::optional<std::optional<CustomerDisplayImageCatalog>> result;
        cache->prepareCatalog(catalog, [&](std::optional<CustomerDisplayImageCatalog> prepared) { result = prepared; });
        runUntil([&] { return result.has_value(); });
        return result.value_or(std::nullopt);
    };
    const std::string a = url("a.png").toStdString();
    const std::string b = url("b.png").toStdString();
    const std::string c = url("c.jpg").toStdString();
    const std::string gone = url("gone.png").toStdString();
    const std::string logo = url("logo.png").toStdString();

    const CustomerDisplayImageCatalog three{"7", {a, gone, c}, logo, "Deli", 5};
    EXPECT_EQ(prepare(three), three.copyWith(std::vector<std::string>{a, c}));
    // The order shows one address at a time: gone.png is tried a second time before c.jpg is
    // requested, and the logo comes last.
    EXPECT_EQ(backend.requests(), (QStringList{path("a.png"), path("gone.png"), path("gone.png"), path("c.jpg"),
                                               path("logo.png")}));

    // A catalog whose pictures all fail gives nullopt, even with its logo available. One that had
    // no pictures to begin with is kept, and a logo that fails is emptied.
    EXPECT_EQ(prepare({"7", {gone}, logo, "", 5}), std::nullopt);
    EXPECT_EQ(prepare({"7", {}, gone, "", 5}), (CustomerDisplayImageCatalog{"7", {}, "", "", 5}));
    EXPECT_EQ(prepare({"7", {b}, "", "", 5}), (CustomerDisplayImageCatalog{"7", {b}, "", "", 5}));
}

TEST(MediaFileIndex, ABrokenOrMissingIndexIsRebuiltEmpty)
{
    TempHome home;
    ManualScheduler clock;
    const QString folder = home.file(QStringLiteral("cache"));
    {
        // The scope ends the cache's use of the index before the file is overwritten below.
        MediaFileCache files(folder, clock);
        QFile(files.filePath("k", "png")).open(QIODevice::WriteOnly);
        files.record("k", "https://a.example/k.png", "png", 1000);
        ASSERT_EQ(files.count(), 1);
    }
    {
        QFile index(folder + "/index.sqlite");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An SQLite database begins with a fixed text header, so a file of 0x5a bytes cannot be
        // read as one.
        index.write(QByteArray(4096, '\x5a'));
    }
    {
        MediaFileCache files(folder, clock);
        EXPECT_FALSE(files.indexInMemory());
        EXPECT_EQ(files.count(), 0);
        // the file the old index knew is gone with it
        EXPECT_FALSE(QFile::exists(files.filePath("k", "png")));
        QFile(files.filePath("k2", "png")).open(QIODevice::WriteOnly);
        files.record("k2", "https://a.example/k2.png", "png", 1000);
    }
    // A missing index is treated like a broken one: the file recorded as k2 goes too, since no
    // entry leads to it any more.
    ASSERT_TRUE(QFile::remove(folder + "/index.sqlite"));
    MediaFileCache files(folder, clock);
    EXPECT_EQ(files.count(), 0);
    EXPECT_FALSE(QFile::exists(files.filePath("k2", "png")));
}

TEST(MediaFileIndex, DropsTheLeastRecentlyUsedBeyondTheLimitAndTheStale)
{
    TempHome home;
    ManualScheduler clock;
    MediaFileCache files(home.file(QStringLiteral("cache")), clock);
    // Each entry gets a millisecond of its own, so the order of last use has no ties.
    const auto add = [&](const QString &key) {
        QFile(files.filePath(key, "png")).open(QIODevice::WriteOnly);
        files.record(key, "https://a.example/" + key, "png", MediaFileCache::kStalePeriodMs);
        clock.advance(1);
    };
    for (int i = 0; i < MediaFileCache::kMaxEntries; ++i)
        add(QStringLiteral("k%1").arg(i));
    ASSERT_EQ(files.count(), MediaFileCache::kMaxEntries);
    files.lookup("k0"); // used again: now the most recent
    clock.advance(1);
    // One over the limit: k0 was just used, which leaves k1 as the oldest, and both its entry and
    // its file go.
    add("new");
    EXPECT_EQ(files.count(), MediaFileCache::kMaxEntries);
    EXPECT_TRUE(files.lookup("k0").has_value());
    EXPECT_FALSE(files.lookup("k1").has_value());
    EXPECT_FALSE(QFile::exists(files.filePath("k1", "png")));

    // unused for the stale period: gone at the next clean-up, the entry used since stays
    clock.advance(MediaFileCache::kStalePeriodMs - 10);
    // k7 is used 20 ms before the clean-up. The lookup of k0 above lies the stale period plus 10
    // ms back by then, and the other entries were last used earlier still, so k7 alone is left.
    files.lookup("k7");
    clock.advance(20);
    files.cleanUp(true);
    EXPECT_EQ(files.count(), 1);
    EXPECT_TRUE(files.lookup("k7").has_value());
}

} // namespace
