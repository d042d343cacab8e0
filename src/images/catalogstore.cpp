/*
 * Turns one settings value per store into a catalog and back. Reading accepts a JSON object, the
 * form that writing hands over, or a string holding the text of one.
 */
#include "images/catalogstore.h"

#include "base/jsonparse.h"
#include "base/settingsstore.h"

#include <system_error>

std::optional<CustomerDisplayImageCatalog> SettingsCustomerDisplayImageCatalogStore::read(const std::string &storeId) const
{
    const boost::json::value *stored = m_storage.read(_key(storeId));
    if (!stored)
        return std::nullopt;
    // A catalog that fromJson refuses ends like a missing one, so callers need only one fallback.
    try {
        if (stored->is_object())
            return CustomerDisplayImageCatalog::fromJson(stored->get_object());
        if (stored->is_string()) {
            std::error_code error;
            const boost::json::value decoded = parseJson(stored->get_string(), error);
            // Text that fails to parse, or decodes to something other than an object, counts as
            // nothing stored.
            if (!error && decoded.is_object())
                return CustomerDisplayImageCatalog::fromJson(decoded.get_object());
        }
    } catch (const CatalogFormatError &) {
    }
    return std::nullopt;
}

void SettingsCustomerDisplayImageCatalogStore::write(const CustomerDisplayImageCatalog &catalog)
{
    m_storage.write(_key(catalog.storeId), catalog.toJson());
}

std::string SettingsCustomerDisplayImageCatalogStore::_key(const std::string &storeId)
{
    return "CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_" + storeId;
}
