/*
 * Answers whether the picture at a web address can be shown from disk, and fetches it when it
 * cannot. A request looks in the index and has the file it finds decoded on the image workers;
 * failing that, the bytes are downloaded, checked and written there, and the index learns of them
 * last. Results return to the cache's own thread, so the workers never touch the index. Pending
 * steps hold a guarded pointer to the cache and end without an answer once it is gone.
 */
#include "images/mediacache.h"

#include "images/imagedecode.h"
#include "images/imageworkers.h"
#include "images/timelimit.h"

#include "base/foldersync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

namespace {

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Runs `work` on the image workers and hands its result to `done` on `context`'s thread, unless
// `context` is gone by then.
template <typename T>
void offThread(QObject *context, std::function<T()> work, std::function<void(T)> done)
{
    // `work` runs on another thread and may outlive `context`, so it must own what it uses and not
    // reach into it.
    QPointer<QObject> guard(context);
    imageWorkers().start([guard, work = std::move(work), done = std::move(done)]() mutable {
        T result = work();
        if (QObject *target = guard.data())
            QMetaObject::invokeMethod(target, [guard, done = std::move(done), result = std::move(result)]() mutable {
                // The call waits in the target's event queue, so the context is checked again when
                // its turn comes.
                if (guard)
                    done(std::move(result));
            }, Qt::QueuedConnection);
    });
}

// Reads the file whole (bounded) and checks that it decodes.
bool fileDecodes(const QString &path)
{
    QFile file(path);
    // The size is checked before the read, so an oversized file never reaches memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > imagedecode::kMaxFileBytes)
        return false;
    return isCustomerDisplayImageBytesValid(file.readAll());
}

// Checks that `bytes` decode and only then writes them to `path` atomically (temporary file,
// sync, rename, folder sync), so a file under a cache name is always whole.
bool storeIfValid(const QByteArray &bytes, const QString &path)
{
    if (!isCustomerDisplayImageBytesValid(bytes))
        return false;
    QSaveFile file(path);
    // A short write counts as a failure. Returning without a commit makes QSaveFile drop its
    // temporary file, and a file already at `path` stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // Must follow the commit: it is the rename that the folder sync makes lasting.
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace

// The files get a folder of their own under `rootFolder`. The network manager is a child object
// and is freed with the cache.
CustomerDisplayMediaCache::CustomerDisplayMediaCache(const QString &rootFolder, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler),
      m_files(std::make_unique<MediaFileCache>(QDir(rootFolder).filePath(QLatin1String(kCacheKey)), scheduler)),
      m_network(new QNetworkAccessManager(this))
{
    imagedecode::installAllocationLimit();
    // Follows http and https only, never from https down to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

CustomerDisplayMediaCache::~CustomerDisplayMediaCache() = default;

QString CustomerDisplayMediaCache::defaultRootFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString CustomerDisplayMediaCache::keyFor(const QString &address)
{
    // Both hashes wrap at 32 bits. For the address "a", h1 becomes e40c292c and h2 becomes 97, hex
    // 61, so the key is "customer-display-e40c292c-61". Changing either hash would orphan the
    // files already stored.
    quint32 h1 = 2166136261u;
    quint32 h2 = 0;
    for (const char c : address.toUtf8()) {
        // The cast through unsigned char keeps bytes above 127 positive: where char is signed, C3
        // would otherwise widen to FFFFFFC3 and give another key.
        const auto byte = static_cast<quint32>(static_cast<unsigned char>(c));
        h1 = (h1 ^ byte) * 16777619u;
        h2 = h2 * 31u + byte;
    }
    return QStringLiteral("customer-display-%1-%2").arg(h1, 0, 16).arg(h2, 0, 16);
}

QString CustomerDisplayMediaCache::_extension(const QString &address)
{
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9]{1,5}$"));
    const QUrl url(address);
    const QString path = url.isValid() ? url.path() : QString();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == path.size() - 1)
        return QStringLiteral("file");
    const QString extension = path.mid(dot + 1).toLower();
    return shape.match(extension).hasMatch() ? extension : QStringLiteral("file");
}

QString CustomerDisplayMediaCache::cachedFile(const QString &address) const
{
    // Works from the address and the disk alone. The index is bound to its own thread and stays
    // out of it, so this call does not renew the entry's last use.
    const QString path = m_files->filePath(keyFor(address), _extension(address));
    return QFileInfo::exists(path) ? path : QString();
}

bool CustomerDisplayMediaCache::storeNow(const QString &address, const QByteArray &bytes)
{
    const QString key = keyFor(address);
    const QString extension = _extension(address);
    // Decodes and writes on the calling thread, which waits for it. The file comes before the
    // index entry, as in a download.
    if (!storeIfValid(bytes, m_files->filePath(key, extension)))
        return false;
    m_files->record(key, address, extension, kMaxAgeMs);
    return true;
}

void CustomerDisplayMediaCache::ensureAvailable(const QString &address, std::function<void(bool)> done)
{
    attempt(address, 1, std::move(done));
}

// One try: use the cached file if it decodes, else download. A bad cached file leads to a download
// within the same try, so at most two downloads are made for one request.
void CustomerDisplayMediaCache::attempt(const QString &address, int attemptNo, std::function<void(bool)> done)
{
    QPointer<CustomerDisplayMediaCache> self(this);
    const QString key = keyFor(address);
    // An attempt that fails starts the next one, or answers false after the second.
    auto failed = [self, address, attemptNo, done, key] {
        if (!self)
            return;
        // Clears the entry and its file so that the next try starts from a download.
        self->m_files->remove(key);
        if (attemptNo < 2)
            self->attempt(address, attemptNo + 1, done);
        else
            done(false);
    };
    auto fetch = [self, address, key, failed, done] {
        self->download(QUrl(address), [self, address, key, failed, done](std::optional<QByteArray> bytes) {
            if (!self || !bytes)
                return failed();
            const QString extension = _extension(address);
            const QString path = self->m_files->filePath(key, extension);
            // The path is worked out beforehand so that the worker needs nothing from the cache.
            // The limit is 10000 + 2 * 5000 = 20000 ms, and running out of it counts as not
            // stored.
            offThread<bool>(self, [bytes = std::move(*bytes), path] { return storeIfValid(bytes, path); },
                            withTimeLimit<bool>(self->m_scheduler, kReadLimitMs + 2 * kDecodeLimitMs, false,
                                                [self, address, key, extension, failed, done](bool stored) {
                                                    if (!stored)
                                                        return failed();
                                                    self->m_files->record(key, address, extension, kMaxAgeMs);
                                                    done(true);
                                                }));
        });
    };

    const std::optional<MediaFileCache::Entry> entry = m_files->lookup(key);
    if (!entry || !QFileInfo::exists(entry->file)) {
        // An index entry whose file has vanished is dropped before the download.
        if (entry)
            m_files->remove(key);
        return fetch();
    }
    // The file is decoded again on each request, because it may have been damaged since it was
    // stored.
    offThread<bool>(this, [file = entry->file] { return fileDecodes(file); },
                    withTimeLimit<bool>(m_scheduler, kReadLimitMs + 2 * kDecodeLimitMs, false,
                                        [self, address, key, entry = *entry, fetch, done](bool valid) {
                                            if (!self)
                                                return;
                                            if (!valid) {
                                                self->m_files->remove(key);
                                                return fetch();
                                            }
                                            // Age alone does not cause a download: a file past its
                                            // date that still decodes is given another full
                                            // period. The suffix comes from the file itself, so
                                            // the entry keeps its name.
                                            if (entry.validUntilMs <= self->m_scheduler.nowMs())
                                                self->m_files->record(key, address, QFileInfo(entry.file).suffix(),
                                                                      kMaxAgeMs);
                                            done(true);
                                        }));
}

void CustomerDisplayMediaCache::download(const QUrl &url, std::function<void(std::optional<QByteArray>)> done)
{
    // `finish` is the single way out for every ending below; with no usable body it carries
    // nothing.
    auto finish = withTimeLimit<std::optional<QByteArray>>(m_scheduler, kDownloadLimitMs, std::nullopt, std::move(done));
    if (!isHttp(url))
        return finish(std::nullopt);
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply *reply = m_network->get(request);
    auto body = std::make_shared<QByteArray>();
    // The limit may end the wait first; the reply is then aborted and answers nobody.
    QPointer<QNetworkReply> guard(reply);
    // The guard is needed because a reply that finished early has been deleted by the time this
    // fires.
    m_scheduler.singleShot(kDownloadLimitMs, [guard] {
        if (guard)
            guard->abort();
    });
    // The scheme and host are checked again for each redirect target, since the first check covers
    // only the starting address.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (!isHttp(target))
            reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        // Stops a body that announces itself as too large before it arrives. A missing length
        // reads as 0 and passes, which is why the bytes are also counted as they come in.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > imagedecode::kMaxFileBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        body->append(reply->readAll());
        // Exactly 32 MiB, 33554432 bytes, still passes. The abort ends in the finished handler
        // with an error set, so the cut body is not handed on.
        if (body->size() > imagedecode::kMaxFileBytes) {
            body->clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, finish] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP answer the status reads as 0 and falls out here too. An empty body with
        // a 2xx status gets through and is refused later, when it fails to decode.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
            return finish(std::nullopt);
        body->append(reply->readAll());
        finish(std::move(*body));
    });
}

void CustomerDisplayMediaCache::prepareCatalog(const CustomerDisplayImageCatalog &catalog,
                                               std::function<void(std::optional<CustomerDisplayImageCatalog>)> done)
{
    // The state of one walk, shared by the callbacks so that it lasts until the final answer.
    struct Walk
    {
        CustomerDisplayImageCatalog catalog;
        std::vector<std::string> kept;
        std::size_t next = 0;
        std::function<void(std::optional<CustomerDisplayImageCatalog>)> done;
    };
    auto walk = std::make_shared<Walk>(Walk{catalog, {}, 0, std::move(done)});
    QPointer<CustomerDisplayMediaCache> self(this);
    // The step is owned by the answer it waits for, so a cache that goes away mid-walk frees it.
    auto step = std::make_shared<std::function<void()>>();
    *step = [self, walk, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (!self)
            return;
        // Images are taken one at a time in catalog order. With a, b and c listed and b failing,
        // `kept` ends as a, c.
        if (walk->next < walk->catalog.imageUrls.size()) {
            const std::string address = walk->catalog.imageUrls[walk->next++];
            // The callback holds the step strongly while the step holds itself only weakly; a
            // strong pointer in both places would form a cycle that is never freed.
            self->ensureAvailable(QString::fromStdString(address),
                                  [walk, step = weakStep.lock(), address](bool available) {
                                      if (available)
                                          walk->kept.push_back(address);
                                      (*step)();
                                  });
            return;
        }
        // A catalog that lists no images is not a failure and goes on to its logo. When images are
        // listed but none is kept, the logo is not asked for.
        if (!walk->catalog.imageUrls.empty() && walk->kept.empty())
            return walk->done(std::nullopt);
        if (walk->catalog.shopLogo.empty())
            return walk->done(walk->catalog.copyWith(walk->kept));
        // A logo that fails costs only the logo: the kept images are still handed over.
        self->ensureAvailable(QString::fromStdString(walk->catalog.shopLogo), [walk](bool available) {
            walk->done(walk->catalog.copyWith(walk->kept, available ? walk->catalog.shopLogo : std::string()));
        });
    };
    (*step)();
}
