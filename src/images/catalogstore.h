#pragma once

#include "images/imagecatalog.h"

#include <optional>
#include <string>

class SettingsStore;

// Where catalogs are kept, one per store.
class CustomerDisplayImageCatalogStore
{
public:
    virtual ~CustomerDisplayImageCatalogStore() = default;
    // The catalog stored for the store, or nothing; never throws.
    virtual std::optional<CustomerDisplayImageCatalog> read(const std::string &storeId) const = 0;
    // Replaces the store's catalog; the value is readable as soon as this returns.
    virtual void write(const CustomerDisplayImageCatalog &catalog) = 0;
};

// Catalogs in the settings store, under "CUSTOMER_DISPLAY_IMAGE_CATALOG_V1_" + the store id.
class SettingsCustomerDisplayImageCatalogStore : public CustomerDisplayImageCatalogStore
{
public:
    explicit SettingsCustomerDisplayImageCatalogStore(SettingsStore &storage) : m_storage(storage) {}

    std::optional<CustomerDisplayImageCatalog> read(const std::string &storeId) const override;
    void write(const CustomerDisplayImageCatalog &catalog) override;

    static std::string _key(const std::string &storeId);

private:
    SettingsStore &m_storage;
};
