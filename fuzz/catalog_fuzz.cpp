// A catalog answer from the REST back end: the bytes up to the first newline are its
// Content-Type, the rest its body. What the loader accepts must keep the address rule and
// read back the same from its persisted form; a body that is itself a persisted catalog goes
// through that reader too.
#include "fuzzsupport.h"

#include "base/jsonparse.h"
#include "images/imagecatalog.h"
#include "images/imagecatalogloader.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

constexpr qint64 kNowMs = 1'700'000'000'000;
const std::string kStoreId = "512";

// Every address keeps the rule as it is, once; the persisted form reads back the same record.
void checkAccepted(const CustomerDisplayImageCatalog &catalog)
{
    for (auto url = catalog.imageUrls.begin(); url != catalog.imageUrls.end(); ++url) {
        if (normalizeCustomerDisplayImageUrl(std::string_view(*url)) != *url
            || std::find(catalog.imageUrls.begin(), url, *url) != url)
            std::abort();
    }
    if (!catalog.shopLogo.empty() && normalizeCustomerDisplayImageUrl(std::string_view(catalog.shopLogo)) != catalog.shopLogo)
        std::abort();
    try {
        if (CustomerDisplayImageCatalog::fromJson(catalog.toJson()) != catalog)
            std::abort();
    } catch (const CatalogFormatError &) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray("application/json") : input.first(newline);
    const QByteArray body = newline < 0 ? input : input.sliced(newline + 1);

    if (const auto catalog = ImageCatalogLoader::readCatalogResponse(contentType, body, kStoreId, kNowMs)) {
        if (catalog->storeId != kStoreId || catalog->cachedAtMs != kNowMs)
            std::abort();
        checkAccepted(*catalog);
    }

    std::error_code error;
    const boost::json::value value = parseJson(std::string_view(body.constData(), std::size_t(body.size())), error);
    if (!error && value.is_object()) {
        try {
            checkAccepted(CustomerDisplayImageCatalog::fromJson(value.get_object()));
        } catch (const CatalogFormatError &) {
        }
    }
    return 0;
}
