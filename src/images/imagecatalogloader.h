#pragma once

#include "images/catalogrepository.h"
#include "images/catalogstore.h"
#include "images/imagecatalog.h"

#include "link/pendingtimer.h"
#include "state/displayservices.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

class Customer;
class CustomerDisplayMediaCache;
class DisplayState;
class QNetworkAccessManager;

// The display state's image side: shows the cached catalog of the bound store at once, fetches
// and prepares a new one when needed, applies results only while the display is still bound to
// the store they were fetched for, and retries incomplete refreshes after 20, 40, 80, 160 and
// then every 300 seconds. A POS that switches stores in quick succession gets at most one
// catalog fetch a second for a new store: the switches within that second show their cached
// catalogs (or none) at once, and the store bound at its end is fetched then.
class ImageCatalogLoader : public QObject, public ImageLoader
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;
    static constexpr int kConnectLimitMs = 10000;
    static constexpr int kStoreSwitchSpacingMs = 1000;

    // `apiBase` is the REST base address, e.g. Config::endPoint().
    ImageCatalogLoader(SettingsStore &storage, Customer &customer, CustomerDisplayMediaCache &mediaCache,
                       Scheduler &scheduler, QString apiBase, QObject *parent = nullptr);
    ~ImageCatalogLoader() override;

    // The state whose fields are read and written; set once, before initState.
    void setState(DisplayState &state) { m_state = &state; }

    void getImages(bool forceRefresh) override;

    // Lifecycle hooks of the display state.
    void createImageRepository();
    void cancelImageRetry();
    void closeHttpClient();

    void _fetchImageCatalog(const std::string &storeId, CustomerDisplayImageCatalogRepository::CatalogCallback done);
    void _applyImageCatalog(const CustomerDisplayImageCatalog &catalog);
    void _scheduleImageRefreshRetry(const std::string &storeId);

    // The catalog in a successful answer's body, read as JSON when `contentType` says so; nothing
    // when the body breaks the rules.
    static std::optional<CustomerDisplayImageCatalog> readCatalogResponse(const QByteArray &contentType,
                                                                          const QByteArray &body,
                                                                          const std::string &storeId, qint64 nowMs);

    // The address of the store's catalog: base + "/customer-display/stores/" + encoded id + "/images".
    static QUrl catalogUrl(const QString &apiBase, const std::string &storeId);

    // Retry state, for tests and the tray's diagnostics.
    bool retryPending() const { return m_imageRetryTimer.isPending(); }
    bool storeSwitchPending() const { return m_storeSwitchTimer.isPending(); }
    const std::optional<std::string> &retryStoreId() const { return m_imageRetryStoreId; }
    int retryAttempt() const { return m_imageRetryAttempt; }
    CustomerDisplayImageCatalogRepository *repository() const { return m_repository; }

signals:
    // After every run of getImages has come to its end, whatever the end.
    void getImagesFinished();

private:
    bool stillBoundTo(const std::string &storeId) const;
    // Waits for the end of the second since the last new store was fetched, when `storeId` is
    // another new one within it; true when it waits.
    bool deferStoreSwitch(const std::string &storeId, bool forceRefresh);
    void fetchBoundStore(bool forceRefresh);
    void fetchOrPrepare(const std::string &storeId, const std::optional<CustomerDisplayImageCatalog> &cached,
                        bool forceRefresh);
    void refreshAndApply(const std::string &storeId, bool forceRefresh);
    void resetRetry();

    Customer &m_customer;
    CustomerDisplayMediaCache &m_mediaCache;
    Scheduler &m_scheduler;
    QString m_apiBase;
    DisplayState *m_state = nullptr;
    SettingsCustomerDisplayImageCatalogStore m_catalogStore;
    CustomerDisplayImageCatalogRepository *m_repository = nullptr;
    QNetworkAccessManager *m_httpClient;
    bool m_httpClosed = false;

    PendingTimer m_imageRetryTimer;
    std::optional<std::string> m_imageRetryStoreId;
    int m_imageRetryAttempt = 0;

    // The new store fetched last and when (steady clock); a switch within the spacing waits.
    std::string m_fetchedStoreId;
    qint64 m_fetchedStoreAtMs = 0;
    PendingTimer m_storeSwitchTimer;
    bool m_storeSwitchForce = false;
};
