/*
 * Checks the data side of the display images without a network: which addresses are accepted, how
 * a catalog is read from its stored form and from a back end answer, when it is fresh, and how it
 * is kept in the settings. The address rule lies beneath the rest, as both catalog readers and
 * Customer drop the addresses it rejects. Larger tables name the failing case with SCOPED_TRACE,
 * and the reader tables also pin the exact error text.
 */
#include "images/catalogstore.h"
#include "images/customer.h"
#include "images/imagecatalog.h"

#include "base/settingsstore.h"
#include "support/tempfolder.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

using Urls = std::vector<std::string>;

TEST(ImageUrlRule, AcceptsOnlyHttpAddressesWithAHost)
{
    // Accepted input comes back trimmed but otherwise unchanged: the scheme may be upper case and
    // stays so, and port, query and fragment are kept. Trimming covers non-ASCII spaces too, here
    // U+00A0 in front and U+3000 behind, given as UTF-8 bytes. The word null is rejected in any
    // mix of case, as are relative paths, other schemes, an empty host, an inner space and an
    // unclosed IPv6 bracket.
    const struct
    {
        const char *in;
        std::optional<std::string> out;
    } cases[] = {
        {"https://cdn.example/a.png", "https://cdn.example/a.png"},
        {"  https://cdn.example/a.png \t\n", "https://cdn.example/a.png"},
        {"HTTPS://cdn.example/A.PNG", "HTTPS://cdn.example/A.PNG"},
        {"http://127.0.0.1:8080/x?y=1#z", "http://127.0.0.1:8080/x?y=1#z"},
        {"\xc2\xa0https://cdn.example/nbsp.png\xe3\x80\x80", "https://cdn.example/nbsp.png"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"null", std::nullopt},
        {" NuLL ", std::nullopt},
        {"/images/a.png", std::nullopt},
        {"cdn.example/a.png", std::nullopt},
        {"file:///tmp/a.png", std::nullopt},
        {"data:image/png;base64,iVBORw0KGgo=", std::nullopt},
        {"ftp://cdn.example/a.png", std::nullopt},
        {"http:///a.png", std::nullopt},
        {"https://cdn.example/a b.png", std::nullopt},
        {"https://[::1/a.png", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizeCustomerDisplayImageUrl(std::string_view(c.in)), c.out) << c.in;
}

TEST(ImageUrlRule, JsonValuesUseTheirTextForm)
{
    // The number is judged by its text, "42", which has no scheme and so fails like any other
    // relative address. A null pointer and a JSON null both give nothing, so a caller can pass the
    // result of a failed key lookup directly.
    const json::value number = 42;
    const json::value null;
    const json::value url = "https://cdn.example/a.png";
    EXPECT_EQ(normalizeCustomerDisplayImageUrl(nullptr), std::nullopt);
    EXPECT_EQ(normalizeCustomerDisplayImageUrl(&null), std::nullopt);
    EXPECT_EQ(normalizeCustomerDisplayImageUrl(&number), std::nullopt);
    EXPECT_EQ(normalizeCustomerDisplayImageUrl(&url), "https://cdn.example/a.png");
}

TEST(ImageUrlRule, ListKeepsFirstAppearanceAndDropsTheRest)
{
    const std::string a = "https://cdn.example/a.png";
    const std::string b = "https://cdn.example/b.png";
    // Duplicates are found after trimming: a is kept, the padded a is a repeat, b is kept, the
    // empty string is rejected and the last a is a repeat, which leaves {a, b}.
    EXPECT_EQ(normalizeCustomerDisplayImageUrls(Urls{a, "  " + a + " ", b, "", a}), (Urls{a, b}));
    // The JSON overload skips null, 1 and the object instead of failing. The order is that of
    // first appearance, not alphabetical, so b comes before a.
    EXPECT_EQ(normalizeCustomerDisplayImageUrls(json::parse(R"([null, 1, "https://cdn.example/b.png", {"x":1},
        "https://cdn.example/a.png", " https://cdn.example/b.png"])").as_array()),
              (Urls{b, a}));
}

// One stored record and its outcome. When `expected` is set the read must succeed and `error` is
// not looked at; otherwise the message must equal `error`.
struct FromJsonCase
{
    const char *name;
    const char *json;
    // nothing: the read fails with `error`
    std::optional<CustomerDisplayImageCatalog> expected;
    const char *error = "";
};

TEST(CatalogRecord, ReadsThePersistedForm)
{
    const std::string a = "https://cdn.example/a.png";
    // Store id, dates and lists are strict, the descriptive fields lenient: a bad logo or a null
    // name turns into an empty string, while a blank id or a missing date fails the whole read.
    // cached_at may be an integer or a string of digits, but a real number is refused even when
    // whole, as 2.0 shows. An empty list is valid; a list that had entries and lost all of them to
    // the address rule is an error with its own message.
    const FromJsonCase cases[] = {
        {"complete",
         R"({"store_id":" 7 ","image_urls":["https://cdn.example/a.png"],"shop_logo":" https://cdn.example/l.png ",
             "restaurant_name":"Café","cached_at":1700000000123})",
         CustomerDisplayImageCatalog{"7", {a}, "https://cdn.example/l.png", "Café", 1700000000123}},
        {"cached_at as a string of digits", R"({"store_id":"7","image_urls":[],"cached_at":"1700000000000"})",
         CustomerDisplayImageCatalog{"7", {}, "", "", 1700000000000}},
        {"numeric store id", R"({"store_id":42,"image_urls":[],"cached_at":0})",
         CustomerDisplayImageCatalog{"42", {}, "", "", 0}},
        {"bad logo and null name", R"({"store_id":"7","image_urls":[],"shop_logo":"ftp://x/y","restaurant_name":null,"cached_at":5})",
         CustomerDisplayImageCatalog{"7", {}, "", "", 5}},
        {"one good address among bad ones", R"({"store_id":"7","image_urls":["nope","https://cdn.example/a.png"],"cached_at":1})",
         CustomerDisplayImageCatalog{"7", {a}, "", "", 1}},
        {"fractional cached_at", R"({"store_id":"7","image_urls":[],"cached_at":1.5})", std::nullopt,
         "Invalid cached customer display catalog"},
        {"whole real cached_at", R"({"store_id":"7","image_urls":[],"cached_at":2.0})", std::nullopt,
         "Invalid cached customer display catalog"},
        {"missing cached_at", R"({"store_id":"7","image_urls":[]})", std::nullopt, "Invalid cached customer display catalog"},
        {"blank store id", R"({"store_id":"  ","image_urls":[],"cached_at":1})", std::nullopt,
         "Invalid cached customer display catalog"},
        {"null store id", R"({"store_id":null,"image_urls":[],"cached_at":1})", std::nullopt,
         "Invalid cached customer display catalog"},
        {"image_urls not a list", R"({"store_id":"7","image_urls":"https://cdn.example/a.png","cached_at":1})", std::nullopt,
         "Invalid cached customer display catalog"},
        {"only invalid addresses", R"({"store_id":"7","image_urls":["null","/a.png"],"cached_at":1})", std::nullopt,
         "Cached customer display URLs are invalid"},
        {"date beyond range", R"({"store_id":"7","image_urls":[],"cached_at":8640000000000001})", std::nullopt,
         "Invalid cached customer display catalog"},
        {"integer beyond 64 bits", R"({"store_id":"7","image_urls":[],"cached_at":"99999999999999999999"})", std::nullopt,
         "Invalid cached customer display catalog"},
    };
    for (const FromJsonCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing stays outside the try block, so a mistake in the JSON text of a case shows up as
        // its own exception and is not taken for the expected CatalogFormatError.
        const json::object object = json::parse(c.json).as_object();
        if (c.expected) {
            EXPECT_EQ(CustomerDisplayImageCatalog::fromJson(object), *c.expected);
        } else {
            // ADD_FAILURE catches a read that returns normally. An exception of another type is
            // not caught here and reaches the test framework, which reports it as a failure.
            try {
                CustomerDisplayImageCatalog::fromJson(object);
                ADD_FAILURE() << "read without error";
            } catch (const CatalogFormatError &error) {
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
}

TEST(CatalogRecord, WritesKeysInOrderAndReadsBack)
{
    const CustomerDisplayImageCatalog catalog{"s 1", {"https://a.example/1.png", "https://a.example/2.jpg"},
                                              "https://a.example/logo.png", "Deli", 1700000000999};
    // The comparison is on the serialized text, so the order of the keys counts as well as their
    // values. cached_at must come out as an integer, because the reader refuses real numbers.
    EXPECT_EQ(json::serialize(catalog.toJson()),
              R"({"store_id":"s 1","image_urls":["https://a.example/1.png","https://a.example/2.jpg"],)"
              R"("shop_logo":"https://a.example/logo.png","restaurant_name":"Deli","cached_at":1700000000999})");
    EXPECT_EQ(CustomerDisplayImageCatalog::fromJson(catalog.toJson()), catalog);
}

TEST(CatalogRecord, FreshForLessThanTwelveHours)
{
    // The limit of 12 hours is 43,200,000 ms and is exclusive: an age of 43,199,999 is fresh,
    // 43,200,000 is not. A fetch time one day ahead gives a negative age, which also counts as
    // fresh, so a clock set back does not make the cache stale.
    const qint64 fetched = 1'700'000'000'000;
    const CustomerDisplayImageCatalog catalog{"7", {}, "", "", fetched};
    const struct
    {
        qint64 now;
        bool fresh;
    } cases[] = {
        {fetched, true},
        {fetched + (11 * 60 + 59) * 60'000LL, true},
        {fetched + 12 * 3'600'000LL - 1, true},
        {fetched + 12 * 3'600'000LL, false},
        {fetched - 86'400'000LL, true}, // fetched "in the future"
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalog.isFresh(c.now), c.fresh) << c.now - fetched;
    // A date of 0 makes the age equal to the current time, far over the limit. The image loader
    // tests find this 0 on catalogs whose files could not all be had.
    EXPECT_FALSE(catalog.copyWith(std::nullopt, std::nullopt, 0).isFresh(fetched));
}

// One answer of the back end. With `json` false the body is wrapped as a JSON string value, which
// reaches fromApiResponse as something other than an object.
struct ApiCase
{
    const char *name;
    const char *body; // JSON text; a body that is not JSON is passed as a string value
    bool json;
    std::optional<CustomerDisplayImageCatalog> expected;
    const char *error = "";
};

TEST(CatalogRecord, ReadsTheBackEndAnswer)
{
    const qint64 now = 1'700'000'000'000;
    const std::string a = "https://cdn.example/a.png";
    const std::string b = "https://cdn.example/b.png";
    // In the first case a comes from an object's image key and b from a bare string that gets
    // trimmed; the null image, the object without an image key and the repeated a are dropped,
    // which leaves {a, b}. The restaurant part is optional and never fails a read here: a list in
    // its place gives empty fields, and the number 12 becomes the name "12". Store id and date are
    // not in the answer, so they come from the arguments.
    const ApiCase cases[] = {
        {"objects and bare addresses",
         R"({"datas":{"customerdisplayImages":[{"image":"https://cdn.example/a.png","id":3}," https://cdn.example/b.png ",
             {"image":null},{"other":1},"https://cdn.example/a.png"],
             "restaurant":{"shop_logo":"https://cdn.example/l.png","name":"Deli"}},"ok":true})",
         true, CustomerDisplayImageCatalog{"S", {a, b}, "https://cdn.example/l.png", "Deli", now}},
        {"empty list", R"({"datas":{"customerdisplayImages":[]}})", true, CustomerDisplayImageCatalog{"S", {}, "", "", now}},
        {"restaurant not an object", R"({"datas":{"customerdisplayImages":[],"restaurant":[1]}})", true,
         CustomerDisplayImageCatalog{"S", {}, "", "", now}},
        {"numeric name, bad logo", R"({"datas":{"customerdisplayImages":[],"restaurant":{"name":12,"shop_logo":"null"}}})",
         true, CustomerDisplayImageCatalog{"S", {}, "", "12", now}},
        {"html page", "<html><body>Not here</body></html>", false, std::nullopt, "Customer display response must be a map"},
        {"a list", "[]", true, std::nullopt, "Customer display response must be a map"},
        {"no datas", R"({"data":{}})", true, std::nullopt, "Customer display response has no datas"},
        {"datas not an object", R"({"datas":"x"})", true, std::nullopt, "Customer display response has no datas"},
        {"no list", R"({"datas":{}})", true, std::nullopt, "Customer display image list is invalid"},
        {"list not an array", R"({"datas":{"customerdisplayImages":{}}})", true, std::nullopt,
         "Customer display image list is invalid"},
        {"no valid address", R"({"datas":{"customerdisplayImages":["file:///a.png",{"image":""}]}})", true, std::nullopt,
         "Customer display image list has no URLs"},
    };
    for (const ApiCase &c : cases) {
        SCOPED_TRACE(c.name);
        const json::value body = c.json ? json::parse(c.body) : json::value(c.body);
        if (c.expected) {
            EXPECT_EQ(CustomerDisplayImageCatalog::fromApiResponse(body, "S", now), *c.expected);
        } else {
            try {
                CustomerDisplayImageCatalog::fromApiResponse(body, "S", now);
                ADD_FAILURE() << "read without error";
            } catch (const CatalogFormatError &error) {
                EXPECT_STREQ(error.what(), c.error);
            }
        }
    }
}

TEST(CatalogRecord, AppliesOnlyToItsOwnStore)
{
    const CustomerDisplayImageCatalog catalog{"7", {}, "", "", 1};
    // The ids are compared as exact strings. " 7" does not match "7", so the caller has to pass
    // the id in the trimmed form that reading a catalog produces. No catalog at all is never
    // applied.
    EXPECT_TRUE(shouldApplyCustomerDisplayImageCatalog("7", catalog));
    EXPECT_FALSE(shouldApplyCustomerDisplayImageCatalog("7", std::nullopt));
    EXPECT_FALSE(shouldApplyCustomerDisplayImageCatalog("8", catalog));
    EXPECT_FALSE(shouldApplyCustomerDisplayImageCatalog(" 7", catalog));
}

TEST(CatalogStore, KeepsOneSlotPerStoreAndReadsWhatItCan)
{
    // The temporary home is declared first because locals are destroyed in reverse order, so it
    // outlives the settings that were given its path.
    TempHome home;
    SettingsStore settings(home.path());
    ASSERT_TRUE(settings.load());
    SettingsCustomerDisplayImageCatalogStore store(settings);
    const CustomerDisplayImageCatalog catalog{" 7", {"https://cdn.example/a.png"}, "", "Deli", 1700000000000};

    store.write(catalog);
    // The slot name uses the id as given, with its leading space, while reading the record trims
    // the id to "7". Slot and content can therefore differ, which is why the result needs the
    // check by shouldApplyCustomerDisplayImageCatalog.
    EXPECT_NE(settings.read("CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_ 7"), nullptr);
    // read() does not compare the stored id with the asked one: the caller does
    EXPECT_EQ(store.read(" 7")->storeId, "7");

    // A slot may hold the catalog as a JSON object, as write() above leaves it readable, or as a
    // string containing that object's JSON text. This is the text for the second form.
    const std::string text = json::serialize(CustomerDisplayImageCatalog{"9", {}, "", "", 5}.toJson());
    const struct
    {
        const char *name;
        json::value stored;
        bool readable;
    } cases[] = {
        {"JSON text of an object", json::value(text), true},
        {"text that is not JSON", json::value("{not json"), false},
        {"JSON text of a list", json::value("[1]"), false},
        {"a number", json::value(3), false},
        {"an older shape", json::parse(R"({"urls":["https://cdn.example/a.png"]})"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one slot, so each write replaces the value of the case before. An
        // unreadable value must give an empty result instead of an exception.
        settings.write("CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_9", c.stored);
        EXPECT_EQ(store.read("9").has_value(), c.readable);
        // a slot that does not read is left as it is
        EXPECT_EQ(*settings.read("CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_9"), c.stored);
    }
    EXPECT_EQ(store.read("unknown"), std::nullopt);
}

TEST(CustomerImages, NotifiesOnEveryReplaceWithTheAcceptedAddresses)
{
    Customer customer;
    QSignalSpy spy(&customer, &Customer::imagesChanged);
    const Urls urls{"https://cdn.example/a.png", "nope", "https://cdn.example/a.png", " https://cdn.example/b.png"};
    // The same list is set twice on purpose: the signal comes on both calls, although the second
    // changes nothing. The result also shows that the list is replaced rather than extended, as
    // two addresses remain and not four.
    customer.replaceImages(urls);
    customer.replaceImages(urls);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(customer.images(), (Urls{"https://cdn.example/a.png", "https://cdn.example/b.png"}));
}

} // namespace
