/*
 * Runs the image loader against a back end on loopback, with real settings and a real media cache
 * in a temporary home, after three table tests of its static helpers. A fixture test binds a store
 * id, calls getImages and lets the event loop turn until the loader signals the end of the run;
 * then it compares the customer's images, the state's fields, the stored catalog and the requests
 * the back end counted. Network answers arrive through the event loop, while retries, store switch
 * waits and cache ages follow a clock that the test advances by hand.
 */
#include "images/catalogrepository.h"
#include "images/catalogstore.h"
#include "images/customer.h"
#include "images/imagecatalogloader.h"
#include "images/mediacache.h"

#include "app/appservices.h"
#include "base/settingsstore.h"
#include "image-backend/imagebackend.h"
#include "state/displaystate.h"
#include "support/fakes.h"
#include "support/imagebytes.h"
#include "support/rununtil.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

using Urls = std::vector<std::string>;
using Fault = ImageBackend::Fault;

// Gives queued work a chance to run before a test asserts that nothing happened. It does not wait
// for anything, so runUntil is used where an answer is expected.
void spin(int turns = 20)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

TEST(CatalogCompleteness, EveryAddressAndTheLogoMustSurvive)
{
    // Store id, name and date are held constant, so a result can depend only on the addresses and
    // the logo. The last case has equal counts but c in place of b, which a comparison of sizes
    // alone would miss.
    const auto catalog = [](Urls urls, std::string logo) { return CustomerDisplayImageCatalog{"7", urls, logo, "", 1}; };
    const struct
    {
        const char *name;
        CustomerDisplayImageCatalog expected;
        CustomerDisplayImageCatalog prepared;
        bool complete;
    } cases[] = {
        {"all kept", catalog({"a", "b"}, "l"), catalog({"a", "b"}, "l"), true},
        {"order does not matter", catalog({"a", "b"}, ""), catalog({"b", "a"}, ""), true},
        {"one lost", catalog({"a", "b"}, ""), catalog({"a"}, ""), false},
        {"logo lost", catalog({"a"}, "l"), catalog({"a"}, ""), false},
        {"no logo expected", catalog({"a"}, ""), catalog({"a"}, ""), true},
        {"empty list", catalog({}, ""), catalog({}, ""), true},
        {"same count, other address", catalog({"a", "b"}, ""), catalog({"a", "c"}, ""), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CustomerDisplayImageCatalogRepository::_isFullyPrepared(c.expected, c.prepared), c.complete) << c.name;
}

TEST(CatalogAddress, EncodesTheStoreIdAsAUriComponent)
{
    const QString base = QStringLiteral("https://api.example/v1");
    EXPECT_EQ(ImageCatalogLoader::catalogUrl(base, "7").toString(), "https://api.example/v1/customer-display/stores/7/images");
    // The id must stay a single path segment, so its slash becomes %2F, and ? and # are encoded
    // lest they start a query or a fragment. The é turns into its two UTF-8 bytes, %C3%A9.
    // toEncoded() is compared because toString() may show some of these escapes decoded.
    EXPECT_EQ(ImageCatalogLoader::catalogUrl(base, "a b/c?d#é!~*'()-_.").toEncoded(),
              "https://api.example/v1/customer-display/stores/a%20b%2Fc%3Fd%23%C3%A9!~*'()-_./images");
}

TEST(CatalogResponse, OnlyAJsonTypeIsReadAsJson)
{
    const QByteArray body = R"({"datas":{"customerdisplayImages":["https://cdn.example/a.png"]}})";
    // The type is matched without regard to case, outer spaces or parameters such as charset. A
    // +json suffix needs a type in front of it, and application/jsonp shows that a matching
    // beginning is not enough.
    const struct
    {
        const char *contentType;
        bool read;
    } cases[] = {
        {"application/json", true},
        {"Application/JSON; charset=utf-8", true},
        {" text/json ", true},
        {"application/vnd.store+json", true},
        {"+json", false},
        {"text/plain", false},
        {"application/jsonp", false},
        {"", false},
    };
    for (const auto &c : cases) {
        const auto catalog = ImageCatalogLoader::readCatalogResponse(c.contentType, body, "7", 5);
        EXPECT_EQ(catalog.has_value(), c.read) << c.contentType;
        if (catalog) {
            EXPECT_EQ(*catalog, (CustomerDisplayImageCatalog{"7", {"https://cdn.example/a.png"}, "", "", 5})) << c.contentType;
        }
    }
    // Cut-off JSON and JSON of the wrong shape both come back as an empty optional, so the
    // CatalogFormatError that fromApiResponse throws for a list does not leave this function.
    EXPECT_FALSE(ImageCatalogLoader::readCatalogResponse("application/json", "{\"datas\":", "7", 5));
    EXPECT_FALSE(ImageCatalogLoader::readCatalogResponse("application/json", "[1]", "7", 5));
}

// A display state with the real image side over the reference back end on loopback, the
// settings store and the media cache in a temporary home, and a clock that moves on request.
class ImageLoaderTest : public ::testing::Test
{
protected:
    // The back end must listen before start(), which passes its base address to the loader. A
    // failed ASSERT here keeps the test body from running, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(backend.listen());
        for (const char *name : {"a.png", "b.png", "c.png", "logo.png"})
            backend.putFile(QLatin1String(name), pictureBytes(32, 18));
        // Store 7 has a logo and three pictures, 8 has one picture and no logo, and "empty" has
        // neither. The different shapes let a test tell whose images are on show.
        backend.setStore("7", {"Deli", "logo.png", {"a.png", "b.png", "c.png"}});
        backend.setStore("8", {"Bakery", "", {"c.png"}});
        backend.setStore("empty", {"Nothing", "", {}});
        ASSERT_TRUE(settings.load());
        start();
    }

    void TearDown() override { stop(); }

    // One run of the display: the state's initialisation calls createImageRepository.
    void start()
    {
        // Built in order of dependence: the loader takes the cache, and the state takes the
        // loader. setState comes before initState because the initialisation already calls into
        // the loader. Settings, customer, clock and back end are not rebuilt, so they carry over a
        // restart.
        cache = std::make_unique<CustomerDisplayMediaCache>(home.file("cache"), clock);
        loader = std::make_unique<ImageCatalogLoader>(settings, customer, *cache, clock, backend.baseUrl().toString());
        // Counts ended runs over the whole test. A restart does not reset it, so waits after
        // start() have to allow for the earlier runs.
        QObject::connect(loader.get(), &ImageCatalogLoader::getImagesFinished, [this] { ++finished; });
        lifecycle.images = loader.get();
        state = std::make_unique<DisplayState>(
            DisplayState::Services{&settings, &dialogs, loader.get(), &lifecycle, &clock});
        loader->setState(*state);
        state->initState();
    }

    void stop()
    {
        // The state is still null when SetUp failed before start(). Otherwise it is disposed and
        // destroyed first, while the loader it points to exists; the lifecycle's pointer is
        // cleared before the loader goes, and the cache the loader was given goes last.
        if (state)
            state->dispose();
        state.reset();
        lifecycle.images = nullptr;
        loader.reset();
        cache.reset();
    }

    void bind(const std::string &storeId)
    {
        state->update([&](DisplayChange &change) { change.fields.currentStoreId = storeId; });
    }

    // getImages and the event loop until that run has ended.
    void getImages(bool force)
    {
        // Taken before the call, so a run that ends inside getImages itself is counted too. The
        // ASSERT below leaves only this helper when it times out, not the calling test.
        const int before = finished;
        loader->getImages(force);
        ASSERT_TRUE(runUntil([&] { return finished > before; }));
    }

    Urls urls(std::initializer_list<const char *> names) const
    {
        Urls out;
        for (const char *name : names)
            out.push_back(backend.mediaUrl(QLatin1String(name)).toStdString());
        return out;
    }
    std::optional<CustomerDisplayImageCatalog> stored(const std::string &storeId)
    {
        // Reads through a new store object over the same settings, so it shows what the loader has
        // written there. The result is empty when the store has no readable slot.
        return SettingsCustomerDisplayImageCatalogStore(settings).read(storeId);
    }
    int catalogRequests(const char *storeId = "7") const
    {
        // Counts requests for the catalog only; downloads of the pictures have other paths and do
        // not add to it.
        return backend.requestCount(QStringLiteral("/customer-display/stores/%1/images").arg(QLatin1String(storeId)));
    }
    void fail(const QString &path, Fault::Kind kind)
    {
        // The fault stays on the path for later requests too, until clearFaults() or another
        // setFault for the same path.
        Fault fault;
        fault.kind = kind;
        backend.setFault(path, fault);
    }

    // Declaration order matters: settings is initialised from home, and dialogs from log, so home
    // and log have to come first.
    TempHome home;
    ManualScheduler clock;
    ImageBackend backend;
    SettingsStore settings{home.file("settings")};
    Customer customer;
    CallLog log;
    RecordingDialogHost dialogs{log};
    AppLifecycle lifecycle;
    std::unique_ptr<CustomerDisplayMediaCache> cache;
    std::unique_ptr<ImageCatalogLoader> loader;
    std::unique_ptr<DisplayState> state;
    int finished = 0;
};

TEST_F(ImageLoaderTest, WithoutAStoreNothingHappens)
{
    // An id of spaces counts as no store, so even a forced call makes no request and arms no
    // retry.
    bind("  ");
    loader->getImages(false);
    loader->getImages(true);
    spin();
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_FALSE(loader->retryPending());
    EXPECT_EQ(state->fields().appliedImageStoreId, "");
}

TEST_F(ImageLoaderTest, AFreshCompleteCacheIsShownWithoutAnyRequest)
{
    bind("7");
    getImages(false);
    const Urls all = urls({"a.png", "b.png", "c.png"});
    EXPECT_EQ(customer.images(), all);
    EXPECT_EQ(state->fields().shopLogoUrl, urls({"logo.png"})[0]);
    EXPECT_EQ(stored("7")->cachedAtMs, clock.now);
    EXPECT_EQ(stored("7")->restaurantName, "Deli");
    EXPECT_FALSE(loader->retryPending());

    // a restart with the back end gone: the images are there before any answer
    stop();
    // The customer outlives the restart, so its list is emptied; otherwise the images of the first
    // run would satisfy the check below.
    customer.replaceImages({});
    backend.close();
    backend.resetRequests();
    // Eleven hours is inside the twelve-hour limit, so the stored catalog is still fresh and no
    // request is needed.
    clock.advance(11 * 3600 * 1000);
    start();
    bind("7");
    // Called directly and not through the helper, because the next check must see the cached
    // images before the event loop has turned. The wait after it is for more than 1, since the
    // first run already counted.
    loader->getImages(false);
    EXPECT_EQ(customer.images(), all);
    ASSERT_TRUE(runUntil([&] { return finished > 1; }));
    EXPECT_EQ(customer.images(), all);
    EXPECT_EQ(backend.requestCount(), 0);
    EXPECT_FALSE(loader->retryPending());
}

TEST_F(ImageLoaderTest, AFileGoneFromTheCacheIsFetchedAgainDuringTheRecheck)
{
    bind("7");
    getImages(false);
    // Only the file goes; the stored catalog stays and is still fresh. The recheck therefore asks
    // for b.png alone and does not fetch the catalog.
    ASSERT_TRUE(QFile::remove(cache->cachedFile(QString::fromStdString(urls({"b.png"})[0]))));
    backend.resetRequests();
    getImages(false);
    EXPECT_EQ(backend.requests(), QStringList{"/media/b.png"});
    EXPECT_EQ(customer.images(), urls({"a.png", "b.png", "c.png"}));
    EXPECT_GT(stored("7")->cachedAtMs, 0);

    // when that download fails too, the stored catalog goes stale and a fetch follows at once
    ASSERT_TRUE(QFile::remove(cache->cachedFile(QString::fromStdString(urls({"b.png"})[0]))));
    // Now the recheck cannot restore b.png, so the catalog is fetched within the same run, which
    // explains the one catalog request. Its b.png fails as well, so a and c are shown, the date is
    // stored as 0 and a retry is armed.
    fail("/media/b.png", Fault::Kind::NotFound);
    backend.resetRequests();
    getImages(false);
    EXPECT_EQ(catalogRequests(), 1);
    EXPECT_EQ(customer.images(), urls({"a.png", "c.png"}));
    EXPECT_EQ(stored("7")->cachedAtMs, 0);
    EXPECT_TRUE(loader->retryPending());
}

TEST_F(ImageLoaderTest, APartlyFailingCatalogShowsWhatItHasAndRetriesOnSchedule)
{
    fail("/media/b.png", Fault::Kind::NotFound);
    bind("7");
    getImages(false);
    EXPECT_EQ(customer.images(), urls({"a.png", "c.png"}));
    EXPECT_EQ(stored("7")->cachedAtMs, 0);
    EXPECT_FALSE(stored("7")->isFresh(clock.now));
    ASSERT_TRUE(loader->retryPending());

    int requests = catalogRequests();
    // The wait starts at 20 s and doubles up to a cap: 20, 40, 80, 160, then 300 in place of 320.
    // Each round stops 1 ms short to show that no request is made early, and the last millisecond
    // then causes exactly one.
    for (const int seconds : {20, 40, 80, 160, 300, 300, 300}) {
        SCOPED_TRACE(seconds);
        clock.advance(seconds * 1000 - 1);
        spin();
        EXPECT_EQ(catalogRequests(), requests);
        const int before = finished;
        clock.advance(1);
        ASSERT_TRUE(runUntil([&] { return finished > before; }));
        EXPECT_EQ(catalogRequests(), ++requests);
        EXPECT_TRUE(loader->retryPending());
    }

    // a complete refresh ends the retries and resets the count
    backend.clearFaults();
    // The wait armed by the last failed round is again 300 s. With the fault gone, this run gets
    // all three pictures.
    const int before = finished;
    clock.advance(300 * 1000);
    ASSERT_TRUE(runUntil([&] { return finished > before; }));
    EXPECT_EQ(customer.images(), urls({"a.png", "b.png", "c.png"}));
    EXPECT_FALSE(loader->retryPending());
    EXPECT_EQ(loader->retryAttempt(), 0);
    EXPECT_TRUE(stored("7")->isFresh(clock.now));
}

TEST_F(ImageLoaderTest, AnEmptyListIsComplete)
{
    bind("empty");
    getImages(false);
    EXPECT_TRUE(customer.images().empty());
    // The date is the current time and not 0: with no addresses and no logo expected, nothing can
    // be missing, so the catalog counts as fully prepared.
    EXPECT_EQ(stored("empty"), (CustomerDisplayImageCatalog{"empty", {}, "", "Nothing", clock.now}));
    EXPECT_FALSE(loader->retryPending());
}

TEST_F(ImageLoaderTest, AFailingBackEndKeepsThePreviousCatalogAndArmsARetry)
{
    bind("7");
    getImages(false);
    const auto before = stored("7");
    const struct
    {
        const char *name;
        Fault::Kind kind;
    } cases[] = {{"404", Fault::Kind::NotFound}, {"text/html", Fault::Kind::Html}, {"truncated", Fault::Kind::Truncated}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fault is on the catalog itself and not on a picture. No new list arrives, so the old
        // record stays untouched, its date included, unlike the partial case where the date
        // becomes 0.
        fail("/customer-display/stores/7/images", c.kind);
        // Forced, because the catalog from the first run is still fresh and an unforced call would
        // be answered from the cache. It also goes ahead while the retry of the previous case is
        // pending.
        getImages(true);
        EXPECT_EQ(customer.images(), urls({"a.png", "b.png", "c.png"}));
        EXPECT_EQ(stored("7"), before);
        EXPECT_TRUE(loader->retryPending());
    }
}

TEST_F(ImageLoaderTest, APreviousLogoStaysWhileTheNewOneCannotBeHad)
{
    bind("7");
    getImages(false);
    // No file was put under new-logo.png, so its download fails while a.png succeeds. The list
    // shrinks at once, but the logo on show is kept, and the missing file marks the catalog as
    // stale.
    backend.setStore("7", {"Deli", "new-logo.png", {"a.png"}});
    getImages(true);
    EXPECT_EQ(customer.images(), urls({"a.png"}));
    EXPECT_EQ(state->fields().shopLogoUrl, urls({"logo.png"})[0]);
    EXPECT_EQ(stored("7")->cachedAtMs, 0);
    EXPECT_TRUE(loader->retryPending());
}

TEST_F(ImageLoaderTest, ImageEventsDuringARefreshCauseExactlyOneMore)
{
    Fault slow;
    slow.kind = Fault::Kind::Slow;
    slow.delayMs = 300;
    backend.setFault("/customer-display/stores/7/images", slow);
    bind("7");
    loader->getImages(false);
    // Waits until the first request has reached the back end, so that the three forced calls fall
    // within its 300 ms delay.
    ASSERT_TRUE(runUntil([&] { return catalogRequests() == 1; }));
    for (int i = 0; i < 3; ++i)
        loader->getImages(true);
    // All four calls report their end, yet they cost two requests: the one under way and a single
    // follow-up that serves the three forced calls together.
    ASSERT_TRUE(runUntil([&] { return finished == 4; }));
    EXPECT_EQ(catalogRequests(), 2);
    // a forced request during the extra run joins it
    loader->getImages(true);
    // The earlier runs are over, so the call above makes request 3. The next one comes while that
    // slow request is open and leads to one follow-up, request 4; two more ends bring the count
    // from 4 to 6.
    ASSERT_TRUE(runUntil([&] { return catalogRequests() == 3; }));
    loader->getImages(true);
    ASSERT_TRUE(runUntil([&] { return finished == 6; }));
    EXPECT_EQ(catalogRequests(), 4);
}

TEST_F(ImageLoaderTest, AStoreChangeDropsTheLateResultAndTheOldRetry)
{
    fail("/customer-display/stores/7/images", Fault::Kind::NotFound);
    bind("7");
    getImages(false);
    ASSERT_EQ(loader->retryStoreId(), "7");

    Fault slow;
    slow.kind = Fault::Kind::Slow;
    slow.delayMs = 300;
    // Replaces the NotFound fault on the same path, so the retry gets a valid answer, only late
    // enough for the store to change in between.
    backend.setFault("/customer-display/stores/7/images", slow);
    clock.advance(20 * 1000); // the retry of store 7 starts a slow refresh
    ASSERT_TRUE(runUntil([&] { return catalogRequests() == 2; }));

    bind("8");
    loader->getImages(false);
    EXPECT_TRUE(customer.images().empty()); // nothing cached for 8: an empty list at once
    EXPECT_EQ(state->fields().appliedImageStoreId, "8");
    EXPECT_FALSE(loader->retryStoreId().has_value());
    // The three ends are the failed first run, the late refresh of store 7 and the run of store 8.
    // Waiting for all of them ensures that the late result has arrived before the checks that it
    // is not shown.
    ASSERT_TRUE(runUntil([&] { return finished == 3; }));
    EXPECT_EQ(customer.images(), urls({"c.png"}));
    EXPECT_EQ(state->fields().appliedImageStoreId, "8");
    EXPECT_EQ(state->fields().shopLogoUrl, "");
    EXPECT_FALSE(loader->retryPending());
    // store 7's late result was stored for later but not shown
    EXPECT_EQ(stored("7")->imageUrls, urls({"a.png", "b.png", "c.png"}));
}

TEST_F(ImageLoaderTest, QuickStoreSwitchesFetchOnlyTheStoreBoundAtTheEndOfTheSecond)
{
    bind("7");
    getImages(false);
    ASSERT_EQ(catalogRequests("7"), 1);

    // Within the second: each store's own images (none cached) at once, no request yet.
    for (const char *id : {"8", "empty", "8"}) {
        bind(id);
        // Only the call for "empty" is forced, which shows that force does not get round the wait
        // between store switches.
        loader->getImages(std::string(id) == "empty");
        EXPECT_TRUE(customer.images().empty()) << id;
        EXPECT_EQ(state->fields().appliedImageStoreId, id);
    }
    clock.advance(ImageCatalogLoader::kStoreSwitchSpacingMs - 1);
    spin();
    EXPECT_EQ(catalogRequests("8") + catalogRequests("empty"), 0);
    ASSERT_TRUE(loader->storeSwitchPending());

    // At its end, the store bound then, once.
    clock.advance(1);
    // The three calls made during the wait end in one run, so the count goes from 1 to 2, and the
    // intermediate store "empty" is never asked for.
    ASSERT_TRUE(runUntil([&] { return finished == 2; }));
    EXPECT_EQ(catalogRequests("8"), 1);
    EXPECT_EQ(catalogRequests("empty"), 0);
    EXPECT_EQ(customer.images(), urls({"c.png"}));

    // Away and back to the store fetched last within the next second: the cached images at
    // once, no wait left behind and nothing fetched later.
    bind("7");
    loader->getImages(false);
    EXPECT_EQ(customer.images(), urls({"a.png", "b.png", "c.png"}));
    EXPECT_TRUE(loader->storeSwitchPending());
    bind("8");
    loader->getImages(false);
    EXPECT_EQ(customer.images(), urls({"c.png"}));
    // Store 8 was the last one fetched, so returning to it cancels the wait that the switch to 7
    // had begun.
    EXPECT_FALSE(loader->storeSwitchPending());
    ASSERT_TRUE(runUntil([&] { return finished == 3; }));
    // Moves past the point where the cancelled wait would have ended; the unchanged request and
    // run counts show that nothing was left behind.
    clock.advance(ImageCatalogLoader::kStoreSwitchSpacingMs);
    spin();
    EXPECT_EQ(catalogRequests("7"), 1);
    EXPECT_EQ(catalogRequests("8"), 1);
    EXPECT_EQ(finished, 3);
}

TEST_F(ImageLoaderTest, AfterDisposeAPendingRetryNeverFires)
{
    fail("/customer-display/stores/7/images", Fault::Kind::NotFound);
    bind("7");
    getImages(false);
    ASSERT_TRUE(loader->retryPending());
    state->dispose();
    EXPECT_FALSE(loader->retryPending());
    // An hour is far beyond the longest retry wait of 300 s, so a retry that survived dispose()
    // would have fired by now. TearDown disposes the state a second time, so dispose() has to
    // allow repeated calls.
    clock.advance(3600 * 1000);
    spin();
    EXPECT_EQ(catalogRequests(), 1);
}

} // namespace
