#pragma once

#include "images/catalogstore.h"
#include "images/imagecatalog.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Scheduler;

// What one refresh of a store's catalog gave: the catalog to show (the new one, or after a
// failure what was stored before) and whether it was prepared in full.
struct CustomerDisplayImageRefreshResult
{
    std::optional<CustomerDisplayImageCatalog> catalog;
    bool complete = false;
};

// Fetches, prepares and stores the catalogs of stores, with at most one refresh running and
// one queued behind it per store. Never fails: every failure ends in an incomplete result.
class CustomerDisplayImageCatalogRepository : public QObject
{
    Q_OBJECT
public:
    using CatalogCallback = std::function<void(std::optional<CustomerDisplayImageCatalog>)>;
    using FetchCatalog = std::function<void(const std::string &storeId, CatalogCallback)>;
    using PrepareCatalog = std::function<void(const CustomerDisplayImageCatalog &, CatalogCallback)>;
    using ResultCallback = std::function<void(const CustomerDisplayImageRefreshResult &)>;

    static constexpr int kFetchLimitMs = 20000;
    static constexpr int kPrepareLimitMs = 30000;

    CustomerDisplayImageCatalogRepository(CustomerDisplayImageCatalogStore &store, FetchCatalog fetchCatalog,
                                          PrepareCatalog prepareCatalog, Scheduler &scheduler,
                                          QObject *parent = nullptr);

    // Joins the refresh of the store that is running, or starts one; with `queueAfterInFlight`
    // a running one is followed by one more, shared by every such request made meanwhile.
    void refresh(const std::string &storeId, bool queueAfterInFlight, ResultCallback done);
    // The stored catalog re-checked against the media cache: given when still complete, else
    // stored again as stale and nothing given.
    void prepareCached(const std::string &storeId, CatalogCallback done);
    std::optional<CustomerDisplayImageCatalog> readCached(const std::string &storeId) const;

    void _refresh(const std::string &storeId, ResultCallback done);
    static bool _isFullyPrepared(const CustomerDisplayImageCatalog &expected,
                                 const CustomerDisplayImageCatalog &prepared);

private:
    struct Waiters
    {
        std::vector<ResultCallback> callbacks;
        void deliver(const CustomerDisplayImageRefreshResult &result);
    };

    void prepareWithin(const CustomerDisplayImageCatalog &catalog, CatalogCallback done);
    bool tryWrite(const CustomerDisplayImageCatalog &catalog);

    CustomerDisplayImageCatalogStore &m_store;
    FetchCatalog m_fetchCatalog;
    PrepareCatalog m_prepareCatalog;
    Scheduler &m_scheduler;
    std::map<std::string, std::shared_ptr<Waiters>> m_inFlight;
    std::map<std::string, std::shared_ptr<Waiters>> m_queued;
};
