#include "screens/mediaimage.h"

#include "screens/roundedimage.h"

#include "images/imagedecode.h"
#include "images/imageworkers.h"
#include "images/mediacache.h"
#include "images/picturepool.h"

#include <QFile>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QThreadPool>
#include <QUrl>

namespace {

// A request without a size (a logo without a source size) is bounded to this.
const QSize kDefaultBound(1024, 1024);

// Reads, decodes and scales one cached picture on the thread pool.
class MediaDecodeJob : public QObject, public QRunnable
{
    Q_OBJECT
public:
    MediaDecodeJob(QString file, QSize size, bool fit, double radius)
        : m_file(std::move(file)), m_size(size), m_fit(fit), m_radius(radius)
    {
    }

    void run() override
    {
        QFile file(m_file);
        if (m_file.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > imagedecode::kMaxFileBytes)
            return emit done({}, QStringLiteral("not in the media cache"));
        const bool bounded = !m_size.isValid() || m_size.isEmpty();
        // Pages with corners are drawn anew, so only square ones decode into the pool's memory.
        const bool square = m_radius <= 0;
        QImage image = imagedecode::decodeScaled(file.readAll(), bounded ? kDefaultBound : m_size, m_fit || bounded,
                                                 square ? &sharedPicturePool() : nullptr);
        if (!image.isNull() && !square)
            image = roundedCover(image, image.size(), m_radius);
        emit done(image, image.isNull() ? QStringLiteral("the cached picture does not decode") : QString());
    }

signals:
    void done(const QImage &image, const QString &error);

private:
    QString m_file;
    QSize m_size;
    bool m_fit;
    double m_radius;
};

// Receives the job's result on its own thread; if the view drops the request first, the
// connection goes with it.
class MediaImageResponse : public QQuickImageResponse
{
public:
    explicit MediaImageResponse(MediaDecodeJob *job)
    {
        connect(job, &MediaDecodeJob::done, this, [this](const QImage &image, const QString &error) {
            m_image = image;
            m_error = error;
            emit finished();
        }, Qt::QueuedConnection);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    QImage m_image;
    QString m_error;
};

} // namespace

QString mediaImageSource(const QString &url, bool fit, double radius)
{
    return QStringLiteral("image://media/%1/%2/%3")
        .arg(fit ? QStringLiteral("fit") : QStringLiteral("cover"))
        .arg(qRound(radius))
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(url)));
}

QQuickImageResponse *MediaImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    const bool wellFormed = parts.size() == 3;
    const QString url = wellFormed ? QUrl::fromPercentEncoding(parts.at(2).toLatin1()) : QString();
    auto *job = new MediaDecodeJob(wellFormed ? m_cache.cachedFile(url) : QString(), requestedSize,
                                   wellFormed && parts.at(0) == QLatin1String("fit"), wellFormed ? parts.at(1).toDouble() : 0);
    auto *response = new MediaImageResponse(job);
    imageWorkers().start(job); // the pool deletes the job when it has run
    return response;
}

#include "mediaimage.moc"
