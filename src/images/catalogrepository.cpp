/*
 * Refreshes a store's image catalog: reads the stored one, fetches a new one, prepares it and
 * writes it back, with a time limit on the fetch and on the preparation. refresh() merges callers,
 * while _refresh() does the work of one run. m_inFlight holds those waiting for the current run of
 * a store, and m_queued those waiting for the run after it. Callbacks check a QPointer before they
 * touch members, because a step may finish after the repository is gone.
 */
#include "images/catalogrepository.h"

#include "images/timelimit.h"

#include <QPointer>

#include <algorithm>
#include <exception>

// The list is emptied before the first call, so a callback may cause additions without disturbing
// the loop, and a second deliver() does not call the same callbacks again.
void CustomerDisplayImageCatalogRepository::Waiters::deliver(const CustomerDisplayImageRefreshResult &result)
{
    for (const ResultCallback &callback : std::exchange(callbacks, {}))
        callback(result);
}

CustomerDisplayImageCatalogRepository::CustomerDisplayImageCatalogRepository(CustomerDisplayImageCatalogStore &store,
                                                                             FetchCatalog fetchCatalog,
                                                                             PrepareCatalog prepareCatalog,
                                                                             Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_store(store), m_fetchCatalog(std::move(fetchCatalog)),
      m_prepareCatalog(std::move(prepareCatalog)), m_scheduler(scheduler)
{
}

void CustomerDisplayImageCatalogRepository::refresh(const std::string &storeId, bool queueAfterInFlight,
                                                    ResultCallback done)
{
    QPointer<CustomerDisplayImageCatalogRepository> self(this);
    const auto running = m_inFlight.find(storeId);
    if (running == m_inFlight.end()) {
        auto waiters = std::make_shared<Waiters>();
        waiters->callbacks.push_back(std::move(done));
        // Registered before the run starts, so a run that finishes before _refresh() returns still
        // finds its entry to remove.
        m_inFlight[storeId] = waiters;
        _refresh(storeId, [self, storeId, waiters](const CustomerDisplayImageRefreshResult &result) {
            // The entry goes before the waiters are told. A refresh() made from one of them then
            // starts a new run instead of joining a finished one.
            if (self) {
                const auto it = self->m_inFlight.find(storeId);
                if (it != self->m_inFlight.end() && it->second == waiters)
                    self->m_inFlight.erase(it);
            }
            waiters->deliver(result);
        });
        return;
    }
    // An unforced request accepts the result of the current run, even though that run began before
    // the request.
    if (!queueAfterInFlight) {
        running->second->callbacks.push_back(std::move(done));
        return;
    }
    if (const auto queued = m_queued.find(storeId); queued != m_queued.end()) {
        queued->second->callbacks.push_back(std::move(done));
        return;
    }
    auto waiters = std::make_shared<Waiters>();
    waiters->callbacks.push_back(std::move(done));
    m_queued[storeId] = waiters;
    // Recorded until the run it starts has finished, so forced requests made during that run
    // join it instead of queueing a third.
    running->second->callbacks.push_back([self, storeId, waiters](const CustomerDisplayImageRefreshResult &) {
        if (!self)
            return;
        // The finished run has already left m_inFlight, so this starts a new run, or joins one
        // that an earlier waiter has just started.
        self->refresh(storeId, false, [self, storeId, waiters](const CustomerDisplayImageRefreshResult &result) {
            if (self) {
                const auto it = self->m_queued.find(storeId);
                if (it != self->m_queued.end() && it->second == waiters)
                    self->m_queued.erase(it);
            }
            waiters->deliver(result);
        });
    });
}

std::optional<CustomerDisplayImageCatalog> CustomerDisplayImageCatalogRepository::readCached(const std::string &storeId) const
{
    return m_store.read(storeId);
}

// Turns a std::exception from the store into false, so that the callers can still answer their own
// callback.
bool CustomerDisplayImageCatalogRepository::tryWrite(const CustomerDisplayImageCatalog &catalog)
{
    try {
        m_store.write(catalog);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Running out of time is given to done as std::nullopt, the same as a preparation that failed.
void CustomerDisplayImageCatalogRepository::prepareWithin(const CustomerDisplayImageCatalog &catalog,
                                                          CatalogCallback done)
{
    m_prepareCatalog(catalog, withTimeLimit<std::optional<CustomerDisplayImageCatalog>>(
                                  m_scheduler, kPrepareLimitMs, std::nullopt, std::move(done)));
}

void CustomerDisplayImageCatalogRepository::_refresh(const std::string &storeId, ResultCallback done)
{
    const std::optional<CustomerDisplayImageCatalog> previous = m_store.read(storeId);
    // Built once, so a failed fetch, preparation or write gives the same answer: the catalog
    // stored before, if there was one, marked incomplete.
    const CustomerDisplayImageRefreshResult failed{previous, false};
    QPointer<CustomerDisplayImageCatalogRepository> self(this);
    auto fetched = [self, previous, failed, done](std::optional<CustomerDisplayImageCatalog> fetched) {
        if (!self || !fetched)
            return done(failed);
        self->prepareWithin(*fetched, [self, previous, failed, done,
                                       fetched = *fetched](std::optional<CustomerDisplayImageCatalog> prepared) {
            if (!self || !prepared)
                return done(failed);
            // Judged before the earlier logo is filled in below. If logo B was fetched but could
            // not be prepared and logo A was stored, the catalog keeps A and still counts as
            // incomplete.
            const bool complete = _isFullyPrepared(fetched, *prepared);
            // An earlier logo stays on show while the new one cannot be had.
            if (prepared->shopLogo.empty() && !fetched.shopLogo.empty() && previous)
                prepared->shopLogo = previous->shopLogo;
            // A zero time marks the partial catalog as stale in the store, while its images can
            // already be shown.
            if (!complete)
                prepared->cachedAtMs = 0;
            if (!self->tryWrite(*prepared))
                return done(failed);
            done({std::move(prepared), complete});
        });
    };
    m_fetchCatalog(storeId, withTimeLimit<std::optional<CustomerDisplayImageCatalog>>(m_scheduler, kFetchLimitMs,
                                                                                      std::nullopt, std::move(fetched)));
}

void CustomerDisplayImageCatalogRepository::prepareCached(const std::string &storeId, CatalogCallback done)
{
    const std::optional<CustomerDisplayImageCatalog> catalog = m_store.read(storeId);
    if (!catalog)
        return done(std::nullopt);
    QPointer<CustomerDisplayImageCatalogRepository> self(this);
    prepareWithin(*catalog, [self, catalog = *catalog, done](std::optional<CustomerDisplayImageCatalog> prepared) {
        if (!self || !prepared)
            return done(std::nullopt);
        // A complete catalog is given only when it could also be written back.
        if (_isFullyPrepared(catalog, *prepared))
            return done(self->tryWrite(*prepared) ? prepared : std::nullopt);
        prepared->cachedAtMs = 0;
        // The result of the write is not needed, since the caller gets nothing either way.
        self->tryWrite(*prepared);
        done(std::nullopt);
    });
}

bool CustomerDisplayImageCatalogRepository::_isFullyPrepared(const CustomerDisplayImageCatalog &expected,
                                                             const CustomerDisplayImageCatalog &prepared)
{
    // Order does not matter: for expected a, b the list b, a passes, while a, c fails because b is
    // not found.
    if (prepared.imageUrls.size() != expected.imageUrls.size())
        return false;
    for (const std::string &url : expected.imageUrls) {
        if (std::find(prepared.imageUrls.begin(), prepared.imageUrls.end(), url) == prepared.imageUrls.end())
            return false;
    }
    // Without an expected logo the prepared one is not compared; otherwise both must be the same.
    return expected.shopLogo.empty() || prepared.shopLogo == expected.shopLogo;
}
