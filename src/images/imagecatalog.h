#pragma once
// The promotional image catalog of one store: its record, the address rule every image and logo
// address passes, and the persisted and back-end forms.

#include <boost/json/fwd.hpp>

#include <QtGlobal>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A damaged persisted catalog or a back-end answer that breaks the rules; what() is the message.
class CatalogFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One store's promotional images, logo and name, and when they were fetched.
struct CustomerDisplayImageCatalog
{
    std::string storeId;
    std::vector<std::string> imageUrls; // normalised, no duplicates, in the back end's order
    std::string shopLogo;               // normalised, or empty
    std::string restaurantName;
    qint64 cachedAtMs = 0; // 0 (the epoch) marks a catalog that must be fetched again

    static constexpr qint64 kFreshForMs = 12LL * 60 * 60 * 1000;

    // storeId and restaurantName always carry over.
    CustomerDisplayImageCatalog copyWith(std::optional<std::vector<std::string>> imageUrls,
                                         std::optional<std::string> shopLogo = std::nullopt,
                                         std::optional<qint64> cachedAtMs = std::nullopt) const;

    // Reads the persisted form; throws CatalogFormatError.
    static CustomerDisplayImageCatalog fromJson(const boost::json::object &object);
    // {"store_id", "image_urls", "shop_logo", "restaurant_name", "cached_at"}, in that order.
    boost::json::object toJson() const;

    // Reads a back-end answer (a JSON body, or a string for a body that was not JSON) for
    // `storeId`, stamped `nowMs`; throws CatalogFormatError.
    static CustomerDisplayImageCatalog fromApiResponse(const boost::json::value &body, const std::string &storeId,
                                                       qint64 nowMs);

    // Fetched less than 12 hours before `nowMs`; a time in the future counts as fresh.
    bool isFresh(qint64 nowMs) const;

    friend bool operator==(const CustomerDisplayImageCatalog &, const CustomerDisplayImageCatalog &) = default;
};

// The one address rule: trimmed, not "null" in any case, a URI with a host whose scheme is http
// or https in any letter case. The trimmed text is kept as written.
std::optional<std::string> normalizeCustomerDisplayImageUrl(std::string_view text);
// The same for a JSON value (its text form); null or nothing gives nothing.
std::optional<std::string> normalizeCustomerDisplayImageUrl(const boost::json::value *value);

// Every accepted address once, in order of first appearance.
std::vector<std::string> normalizeCustomerDisplayImageUrls(const boost::json::array &values);
std::vector<std::string> normalizeCustomerDisplayImageUrls(const std::vector<std::string> &values);

// True exactly when there is a catalog and it belongs to `storeId` (exact comparison).
bool shouldApplyCustomerDisplayImageCatalog(std::string_view storeId,
                                            const std::optional<CustomerDisplayImageCatalog> &catalog);

