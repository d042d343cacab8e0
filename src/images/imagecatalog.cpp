/*
 * Builds catalog records from two JSON sources, the persisted form and the back end's answer, and
 * writes the persisted form. Both readers look members up by pointer, send every address through
 * the same normaliser and throw CatalogFormatError when a required part is unusable. A bad logo or
 * a missing name does not fail a catalog; it becomes empty text. Freshness and store ownership are
 * separate checks, left to the caller.
 */
#include "images/imagecatalog.h"

#include "base/textform.h"
#include "base/whitespace.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <QUrl>

#include <algorithm>
#include <charconv>

namespace json = boost::json;

namespace {

// Bounds cached_at in both directions when a persisted catalog is read. Within this range the
// subtraction in isFresh stays far from the 64-bit limits, provided nowMs is in the range too.
constexpr qint64 kMaxDateMs = 8'640'000'000'000'000LL;

bool equalsNullIgnoringCase(std::string_view text)
{
    // The length test comes first because std::equal reads as many characters of the literal as
    // the text has. Only ASCII letters are folded, so the locale plays no part: "NuLL" matches,
    // "null " does not.
    return text.size() == 4 && std::equal(text.begin(), text.end(), "null", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
}

// An integer literal: an optional sign and decimal digits, within 64 bits.
std::optional<qint64> parseIntegerLiteral(std::string_view text)
{
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped here:
    // "+15" reads as 15.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: the error code catches text without digits and values beyond 64
    // bits, while the end pointer catches leftovers, as in "12.5", where parsing stops at the
    // point with 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

const json::value *member(const json::object &object, std::string_view key)
{
    // Gives a null pointer for a missing key, which the callers test together with the member's
    // type.
    return object.if_contains(key);
}

// The text form of a member, or the empty text when it is missing or null.
std::string textOrEmpty(const json::value *value)
{
    return value && !value->is_null() ? textform::textForm(*value) : std::string();
}

} // namespace

// An absent argument keeps the current value, while a present but empty one replaces it: passing
// an empty string as shopLogo clears the logo. Addresses are taken as given, so callers must pass
// normalised ones.
CustomerDisplayImageCatalog CustomerDisplayImageCatalog::copyWith(std::optional<std::vector<std::string>> imageUrls,
                                                                  std::optional<std::string> shopLogo,
                                                                  std::optional<qint64> cachedAtMs) const
{
    CustomerDisplayImageCatalog copy = *this;
    if (imageUrls)
        copy.imageUrls = std::move(*imageUrls);
    if (shopLogo)
        copy.shopLogo = std::move(*shopLogo);
    if (cachedAtMs)
        copy.cachedAtMs = *cachedAtMs;
    return copy;
}

CustomerDisplayImageCatalog CustomerDisplayImageCatalog::fromJson(const json::object &object)
{
    CustomerDisplayImageCatalog catalog;
    catalog.storeId = std::string(trimWhiteSpace(textOrEmpty(member(object, "store_id"))));
    const json::value *urls = member(object, "image_urls");
    const json::value *cachedAt = member(object, "cached_at");
    // The time is judged by its text form; a missing member becomes empty text, which the parser
    // refuses.
    const std::optional<qint64> cachedAtMs =
        parseIntegerLiteral(cachedAt ? textform::textForm(*cachedAt) : std::string());
    if (catalog.storeId.empty() || !urls || !urls->is_array() || !cachedAtMs)
        throw CatalogFormatError("Invalid cached customer display catalog");
    catalog.imageUrls = normalizeCustomerDisplayImageUrls(urls->get_array());
    if (!urls->get_array().empty() && catalog.imageUrls.empty())
        throw CatalogFormatError("Cached customer display URLs are invalid");
    catalog.shopLogo = normalizeCustomerDisplayImageUrl(member(object, "shop_logo")).value_or(std::string());
    catalog.restaurantName = textOrEmpty(member(object, "restaurant_name"));
    if (*cachedAtMs > kMaxDateMs || *cachedAtMs < -kMaxDateMs)
        throw CatalogFormatError("Invalid cached customer display catalog");
    catalog.cachedAtMs = *cachedAtMs;
    return catalog;
}

json::object CustomerDisplayImageCatalog::toJson() const
{
    json::array urls;
    for (const std::string &url : imageUrls)
        urls.emplace_back(url);
    json::object object;
    // boost::json::object keeps insertion order, so the order of these assignments is the order of
    // the persisted members.
    object["store_id"] = storeId;
    object["image_urls"] = std::move(urls);
    object["shop_logo"] = shopLogo;
    object["restaurant_name"] = restaurantName;
    object["cached_at"] = cachedAtMs;
    return object;
}

CustomerDisplayImageCatalog CustomerDisplayImageCatalog::fromApiResponse(const json::value &body,
                                                                         const std::string &storeId, qint64 nowMs)
{
    if (!body.is_object())
        throw CatalogFormatError("Customer display response must be a map");
    const json::value *datas = member(body.get_object(), "datas");
    if (!datas || !datas->is_object())
        throw CatalogFormatError("Customer display response has no datas");
    const json::value *list = member(datas->get_object(), "customerdisplayImages");
    if (!list || !list->is_array())
        throw CatalogFormatError("Customer display image list is invalid");

    // Collects the raw addresses first, so that the check after normalising can tell an empty list
    // from one whose entries were all refused. An entry is either an object with an "image" member
    // or the address itself.
    json::array addresses;
    for (const json::value &element : list->get_array()) {
        if (element.is_object()) {
            const json::value *image = member(element.get_object(), "image");
            // An object without an image still adds a null. Without it, a list made only of such
            // objects would look empty and pass as a catalog with no images.
            addresses.push_back(image ? *image : json::value());
        } else {
            addresses.push_back(element);
        }
    }
    CustomerDisplayImageCatalog catalog;
    // The id comes from the request, not from the answer, so the catalog belongs to the store that
    // was asked for.
    catalog.storeId = storeId;
    catalog.imageUrls = normalizeCustomerDisplayImageUrls(addresses);
    if (!addresses.empty() && catalog.imageUrls.empty())
        throw CatalogFormatError("Customer display image list has no URLs");

    const json::value *restaurant = member(datas->get_object(), "restaurant");
    // The restaurant block is optional; without it the logo and name stay empty.
    if (restaurant && restaurant->is_object()) {
        catalog.shopLogo = normalizeCustomerDisplayImageUrl(member(restaurant->get_object(), "shop_logo"))
                               .value_or(std::string());
        catalog.restaurantName = textOrEmpty(member(restaurant->get_object(), "name"));
    }
    catalog.cachedAtMs = nowMs;
    return catalog;
}

bool CustomerDisplayImageCatalog::isFresh(qint64 nowMs) const
{
    // The limit is 43,200,000 ms: an age of 43,199,999 is fresh, an age of exactly 43,200,000 is
    // not.
    return nowMs - cachedAtMs < kFreshForMs;
}

std::optional<std::string> normalizeCustomerDisplayImageUrl(std::string_view text)
{
    const std::string_view trimmed = trimWhiteSpace(text);
    if (trimmed.empty() || equalsNullIgnoringCase(trimmed))
        return std::nullopt;
    const QUrl url(QString::fromUtf8(trimmed.data(), qsizetype(trimmed.size())), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    // Returns the trimmed input rather than QUrl's rendering of it, so addresses are later
    // compared as written.
    return std::string(trimmed);
}

std::optional<std::string> normalizeCustomerDisplayImageUrl(const json::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return normalizeCustomerDisplayImageUrl(std::string_view(value->get_string()));
    // Values that are not strings must pass the same rule in their text form.
    return normalizeCustomerDisplayImageUrl(textform::textForm(*value));
}

namespace {

template <typename Range, typename Normalize>
std::vector<std::string> normalizeAll(const Range &values, Normalize normalize)
{
    std::vector<std::string> kept;
    for (const auto &value : values) {
        std::optional<std::string> url = normalize(value);
        if (url && std::find(kept.begin(), kept.end(), *url) == kept.end())
            kept.push_back(std::move(*url));
    }
    return kept;
}

} // namespace

std::vector<std::string> normalizeCustomerDisplayImageUrls(const json::array &values)
{
    return normalizeAll(values, [](const json::value &v) { return normalizeCustomerDisplayImageUrl(&v); });
}

std::vector<std::string> normalizeCustomerDisplayImageUrls(const std::vector<std::string> &values)
{
    return normalizeAll(values, [](const std::string &v) { return normalizeCustomerDisplayImageUrl(std::string_view(v)); });
}

bool shouldApplyCustomerDisplayImageCatalog(std::string_view storeId,
                                            const std::optional<CustomerDisplayImageCatalog> &catalog)
{
    // The optional is tested first, so an absent catalog is refused before its id is read.
    return catalog && catalog->storeId == storeId;
}
