/*
 * Drives a catalog from the settings store or the network to the customer's image list and the
 * display state. getImages shows what is cached, then either waits out a burst of store switches
 * or goes on to prepare a fresh catalog or refresh it through the repository, which calls back
 * into _fetchImageCatalog and the media cache. Results arrive in callbacks, so these hold a
 * QPointer to the loader and check that the display is still bound to the same store before
 * applying anything. setState and createImageRepository must both have run before getImages does
 * any work.
 */
#include "images/imagecatalogloader.h"

#include "images/customer.h"
#include "images/mediacache.h"
#include "images/timelimit.h"

#include "base/jsonparse.h"
#include "base/whitespace.h"
#include "state/displaystate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

std::string trimmed(const std::string &text)
{
    return std::string(trimWhiteSpace(text));
}

// application/json, text/json and any type whose subtype ends in "+json".
bool isJsonContentType(const QByteArray &header)
{
    // Parameters after the semicolon are dropped, so "Application/JSON; charset=utf-8" compares as
    // "application/json". An empty header still splits into one empty element, so there is a first
    // one to take.
    const QByteArray type = header.split(';').constFirst().trimmed().toLower();
    return type == "application/json" || type == "text/json" || (type.contains('/') && type.endsWith("+json"));
}

} // namespace

ImageCatalogLoader::ImageCatalogLoader(SettingsStore &storage, Customer &customer, CustomerDisplayMediaCache &mediaCache,
                                       Scheduler &scheduler, QString apiBase, QObject *parent)
    : QObject(parent), m_customer(customer), m_mediaCache(mediaCache), m_scheduler(scheduler),
      m_apiBase(std::move(apiBase)), m_catalogStore(storage), m_httpClient(new QNetworkAccessManager(this))
{
}

ImageCatalogLoader::~ImageCatalogLoader() = default;

void ImageCatalogLoader::createImageRepository()
{
    if (m_repository)
        return; // set exactly once
    // The repository keeps these callbacks, so they hold QPointers, which turn null when the
    // object is destroyed. A call after that still answers with nothing, so whoever waits on it is
    // not left hanging.
    QPointer<ImageCatalogLoader> self(this);
    QPointer<CustomerDisplayMediaCache> cache(&m_mediaCache);
    m_repository = new CustomerDisplayImageCatalogRepository(
        m_catalogStore,
        [self](const std::string &storeId, CustomerDisplayImageCatalogRepository::CatalogCallback done) {
            if (!self)
                return done(std::nullopt);
            self->_fetchImageCatalog(storeId, std::move(done));
        },
        [cache](const CustomerDisplayImageCatalog &catalog, CustomerDisplayImageCatalogRepository::CatalogCallback done) {
            if (!cache)
                return done(std::nullopt);
            cache->prepareCatalog(catalog, std::move(done));
        },
        m_scheduler, this);
}

void ImageCatalogLoader::cancelImageRetry()
{
    // Stops both timers but keeps the retry store and attempt count; resetRetry is what clears
    // those.
    m_imageRetryTimer.cancel();
    m_storeSwitchTimer.cancel();
}

void ImageCatalogLoader::closeHttpClient()
{
    // The flag is set before the aborts because abort emits finished at once, and a fetch started
    // from such a callback must already be refused.
    m_httpClosed = true;
    for (QNetworkReply *reply : m_httpClient->findChildren<QNetworkReply *>())
        reply->abort();
}

bool ImageCatalogLoader::stillBoundTo(const std::string &storeId) const
{
    // Trims the id just as getImages does; otherwise an id with surrounding blanks would never
    // match its own results.
    return m_state && m_state->attached() && trimmed(m_state->fields().currentStoreId) == storeId;
}

void ImageCatalogLoader::resetRetry()
{
    m_imageRetryTimer.cancel();
    m_imageRetryStoreId.reset();
    m_imageRetryAttempt = 0;
}

void ImageCatalogLoader::getImages(bool forceRefresh)
{
    if (!m_state || !m_repository)
        return;
    const std::string id = trimmed(m_state->fields().currentStoreId);
    if (id.empty() || !m_state->attached())
        return;
    // The growing delay belongs to one store, so another store starts again at the shortest one.
    if (m_imageRetryStoreId && *m_imageRetryStoreId != id)
        resetRetry();

    // Age does not matter here: even a stale catalog is shown while a newer one is sought.
    const std::optional<CustomerDisplayImageCatalog> cached = m_repository->readCached(id);
    if (shouldApplyCustomerDisplayImageCatalog(id, cached)) {
        _applyImageCatalog(*cached);
    } else if (m_state->fields().appliedImageStoreId != id) {
        // Never keep showing another store's images.
        m_customer.replaceImages({});
        // Recording the id although nothing was applied keeps a repeated call for the same store
        // from clearing the display again.
        m_state->update([&id](DisplayChange &change) {
            change.fields.appliedImageStoreId = id;
            change.fields.shopLogoUrl.clear();
        });
    }

    if (deferStoreSwitch(id, forceRefresh))
        return;
    fetchOrPrepare(id, cached, forceRefresh);
}

// Lets the first new store through at once and makes later ones share a single wait. With store A
// fetched at 5000 ms, a switch to B at 5300 starts a 700 ms timer; a switch to C at 5600 leaves
// that timer running, and at 6000 the store bound then, C, is fetched.
bool ImageCatalogLoader::deferStoreSwitch(const std::string &storeId, bool forceRefresh)
{
    const qint64 now = m_scheduler.steadyMs();
    const bool backToFetched = storeId == m_fetchedStoreId;
    if (backToFetched || m_fetchedStoreId.empty() || now - m_fetchedStoreAtMs >= kStoreSwitchSpacingMs) {
        // Any wait for a store passed through in between is moot.
        m_storeSwitchTimer.cancel();
        m_storeSwitchForce = false;
        // Going back to the store fetched last leaves its time alone, so repeated calls for it do
        // not push back the next new store.
        if (!backToFetched) {
            m_fetchedStoreId = storeId;
            m_fetchedStoreAtMs = now;
        }
        return false;
    }
    // One forced request during the wait makes the delayed fetch a forced one, even if later
    // requests are not.
    m_storeSwitchForce = m_storeSwitchForce || forceRefresh;
    if (!m_storeSwitchTimer.isPending()) {
        QPointer<ImageCatalogLoader> self(this);
        m_storeSwitchTimer = PendingTimer(m_scheduler,
                                          std::chrono::milliseconds(m_fetchedStoreAtMs + kStoreSwitchSpacingMs - now),
                                          [self] {
                                              // Reads and clears the flag in one step, so the next
                                              // wait starts unforced.
                                              if (self)
                                                  self->fetchBoundStore(std::exchange(self->m_storeSwitchForce, false));
                                          });
    }
    return true;
}

// The end of a burst of store switches: the store bound now, whose cached catalog (if any) is
// already on show.
void ImageCatalogLoader::fetchBoundStore(bool forceRefresh)
{
    if (!m_state || !m_repository || !m_state->attached())
        return;
    const std::string id = trimmed(m_state->fields().currentStoreId);
    if (id.empty())
        return;
    // The delayed fetch counts as the latest new store, so the next spacing is measured from here.
    m_fetchedStoreId = id;
    m_fetchedStoreAtMs = m_scheduler.steadyMs();
    fetchOrPrepare(id, m_repository->readCached(id), forceRefresh);
}

void ImageCatalogLoader::fetchOrPrepare(const std::string &id, const std::optional<CustomerDisplayImageCatalog> &cached,
                                        bool forceRefresh)
{
    // A fresh catalog still goes through prepareCached before the run ends. If that yields
    // nothing, the callback falls back to an ordinary refresh; a forced call skips this path
    // altogether.
    if (!forceRefresh && cached && cached->isFresh(m_scheduler.nowMs())) {
        QPointer<ImageCatalogLoader> self(this);
        m_repository->prepareCached(id, [self, id](std::optional<CustomerDisplayImageCatalog> prepared) {
            if (!self)
                return;
            if (!self->stillBoundTo(id))
                return emit self->getImagesFinished();
            if (prepared) {
                self->_applyImageCatalog(*prepared);
                return emit self->getImagesFinished();
            }
            self->refreshAndApply(id, false);
        });
        return;
    }
    refreshAndApply(id, forceRefresh);
}

void ImageCatalogLoader::refreshAndApply(const std::string &id, bool forceRefresh)
{
    QPointer<ImageCatalogLoader> self(this);
    m_repository->refresh(id, forceRefresh, [self, id](const CustomerDisplayImageRefreshResult &result) {
        if (!self)
            return;
        // A result for a store no longer bound is dropped without a retry, but the run is still
        // reported as finished.
        if (self->stillBoundTo(id)) {
            if (result.catalog && result.catalog->storeId == id)
                self->_applyImageCatalog(*result.catalog);
            // An incomplete result may still carry a catalog, which has been applied by now; the
            // retry then seeks the rest.
            if (result.complete)
                self->resetRetry();
            else
                self->_scheduleImageRefreshRetry(id);
        }
        emit self->getImagesFinished();
    });
}

void ImageCatalogLoader::_applyImageCatalog(const CustomerDisplayImageCatalog &catalog)
{
    m_customer.replaceImages(catalog.imageUrls);
    if (m_state)
        m_state->update([&catalog](DisplayChange &change) {
            change.fields.appliedImageStoreId = catalog.storeId;
            change.fields.shopLogoUrl = catalog.shopLogo;
        });
}

void ImageCatalogLoader::_scheduleImageRefreshRetry(const std::string &storeId)
{
    // A retry already waiting for this store keeps its time and its place in the sequence, so
    // extra refreshes do not lengthen the delay.
    if (m_imageRetryTimer.isPending() && m_imageRetryStoreId == storeId)
        return;
    if (m_imageRetryStoreId != storeId) {
        m_imageRetryTimer.cancel();
        m_imageRetryAttempt = 0;
        m_imageRetryStoreId = storeId;
    }
    const int n = m_imageRetryAttempt;
    // Doubles from 20 seconds: attempts 0 to 3 give 20, 40, 80 and 160, and attempt 4 gives 320,
    // cut to 300. Capping the shift at 4 keeps it from overflowing as the count grows.
    const int seconds = std::min(20 << std::min(n, 4), 300);
    m_imageRetryAttempt = n + 1;
    QPointer<ImageCatalogLoader> self(this);
    m_imageRetryTimer = PendingTimer(m_scheduler, std::chrono::seconds(seconds), [self, storeId] {
        // Goes through getImages again with force set. The attempt count survives, because the
        // store is the same, and resets once a refresh is complete.
        if (self && self->stillBoundTo(storeId))
            self->getImages(true);
    });
}

QUrl ImageCatalogLoader::catalogUrl(const QString &apiBase, const std::string &storeId)
{
    // Everything but letters, digits and - _ . ! ~ * ' ( ) is encoded from its UTF-8 bytes.
    const QByteArray id = QUrl::toPercentEncoding(QString::fromStdString(storeId), "!*'()");
    // The id is already encoded, so "a/b" arrives as "a%2Fb" and stays one path segment.
    return QUrl::fromEncoded(apiBase.toUtf8() + "/customer-display/stores/" + id + "/images", QUrl::StrictMode);
}

void ImageCatalogLoader::_fetchImageCatalog(const std::string &storeId,
                                            CustomerDisplayImageCatalogRepository::CatalogCallback done)
{
    const QUrl url = catalogUrl(m_apiBase, storeId);
    if (m_httpClosed || !url.isValid())
        return done(std::nullopt);
    QNetworkRequest request(url);
    request.setTransferTimeout(kConnectLimitMs);
    QNetworkReply *reply = m_httpClient->get(request);
    // Shared by both handlers, which outlive this function.
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        body->append(reply->readAll());
        // Going past 4,194,304 bytes aborts the reply; finished then runs with an error and
        // answers with nothing.
        if (body->size() > kMaxBodyBytes)
            reply->abort();
    });
    QPointer<ImageCatalogLoader> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, body, storeId, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!self || reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
            return done(std::nullopt);
        // Picks up whatever is still unread in the reply, so that the body is whole before it is
        // parsed.
        body->append(reply->readAll());
        done(readCatalogResponse(reply->rawHeader("Content-Type"), *body, storeId, self->m_scheduler.nowMs()));
    });
}

std::optional<CustomerDisplayImageCatalog> ImageCatalogLoader::readCatalogResponse(const QByteArray &contentType,
                                                                                   const QByteArray &body,
                                                                                   const std::string &storeId,
                                                                                   qint64 nowMs)
{
    const std::string_view text(body.constData(), std::size_t(body.size()));
    boost::json::value decoded;
    if (isJsonContentType(contentType)) {
        std::error_code error;
        decoded = parseJson(text, error);
        if (error)
            return std::nullopt;
    } else {
        // Not JSON: the text itself, which the reader refuses.
        decoded = boost::json::string(text);
    }
    try {
        // The reader's exceptions stop here, so a malformed answer looks to the repository like a
        // failed fetch.
        return CustomerDisplayImageCatalog::fromApiResponse(decoded, storeId, nowMs);
    } catch (const CatalogFormatError &) {
        return std::nullopt;
    }
}
