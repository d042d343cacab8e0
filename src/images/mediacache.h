#pragma once

#include "images/imagecatalog.h"
#include "images/mediafilecache.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class Scheduler;

// Keeps the promotional images and shop logos on disk, keyed by a hash of their address, and
// hands out only files whose first frame decodes. Downloads go through Qt Network (http and
// https only, at most 5 redirects, bounded bodies); reading and decoding run off the UI thread;
// every step has a time limit on the injected clock. Results arrive on the UI thread.
class CustomerDisplayMediaCache : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kCacheKey = "customerDisplayMediaCacheV1";
    static constexpr qint64 kMaxAgeMs = MediaFileCache::kStalePeriodMs;
    static constexpr int kDownloadLimitMs = 20000;
    static constexpr int kReadLimitMs = 10000;
    static constexpr int kDecodeLimitMs = 5000;
    static constexpr int kMaxRedirects = 5;

    // `rootFolder` holds the cache folder named kCacheKey.
    CustomerDisplayMediaCache(const QString &rootFolder, Scheduler &scheduler, QObject *parent = nullptr);
    ~CustomerDisplayMediaCache() override;

    // The per-user cache folder of the application.
    static QString defaultRootFolder();

    // "customer-display-<FNV-1a hex>-<polynomial hash hex>" of the address's UTF-8 bytes.
    static QString keyFor(const QString &address);
    // The lower-case extension after the last dot of the address's path when it has 1 to 5
    // letters and digits, else "file".
    static QString _extension(const QString &address);

    // Answers true when a valid file for `address` is in the cache, trying twice.
    void ensureAvailable(const QString &address, std::function<void(bool)> done);
    // The catalog reduced to the addresses (one after another) and logo that are available;
    // nothing when it lists images and none is.
    void prepareCatalog(const CustomerDisplayImageCatalog &catalog,
                        std::function<void(std::optional<CustomerDisplayImageCatalog>)> done);

    // Stores `bytes` for `address` at once, as a download would, when they decode; false when
    // they do not or cannot be written. For tools and benchmarks that fill the cache by hand.
    bool storeNow(const QString &address, const QByteArray &bytes);

    // Where the view finds the file of `address`, or an empty text when it is not cached. Safe
    // to call from any thread.
    QString cachedFile(const QString &address) const;

    MediaFileCache &files() { return *m_files; }

private:
    void attempt(const QString &address, int attemptNo, std::function<void(bool)> done);
    void download(const QUrl &url, std::function<void(std::optional<QByteArray>)> done);

    Scheduler &m_scheduler;
    std::unique_ptr<MediaFileCache> m_files;
    QNetworkAccessManager *m_network;
};
