/*
 * Turns an image id into a finished picture. The provider splits the id into radius and address
 * and returns a response, which starts loading in its constructor, over the network or from a
 * file. Both ways lead through decodeBounded() to finish() or fail(), and each of these emits
 * finished() once the result is stored. The view then reads errorString() and textureFactory().
 * roundedImageId() writes the ids that requestImageResponse() reads, so the two must change
 * together.
 */
#include "screens/roundedimage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextureFactory>
#include <QUrl>

namespace {

// Bodies and pictures larger than this are refused.
constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
constexpr int kMaxDimension = 8192;
constexpr int kTimeoutMs = 15000;

QImage decodeBounded(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header, so an oversized one is refused before memory for
    // its pixels is taken. A format that cannot tell its size in advance is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxDimension || size.height() > kMaxDimension)
        return {};
    return reader.read();
}

class RoundedImageResponse : public QQuickImageResponse
{
public:
    RoundedImageResponse(const QUrl &url, QSize size, double radius) : m_size(size), m_radius(radius)
    {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            m_network = new QNetworkAccessManager(this);
            QNetworkRequest request(url);
            request.setTransferTimeout(kTimeoutMs);
            QNetworkReply *reply = m_network->get(request);
            connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
                if (received > kMaxBodyBytes)
                    reply->abort();
            });
            // An abort for size and a transfer timeout also end in finished, with an error set, so
            // they arrive at fail() like other network errors.
            connect(reply, &QNetworkReply::finished, this, [this, reply] {
                reply->deleteLater();
                if (reply->error() == QNetworkReply::NoError)
                    finish(decodeBounded(reply->read(kMaxBodyBytes)));
                else
                    fail(reply->errorString());
            });
            return;
        }
        QString path;
        if (scheme == QLatin1String("qrc"))
            path = QLatin1Char(':') + url.path();
        else if (url.isLocalFile())
            path = url.toLocalFile();
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxBodyBytes) {
            // Queued because the constructor is still running: the caller gets the response, and
            // can connect to finished(), only after it returns. A signal emitted here would be
            // lost.
            QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("cannot read the image")); }, Qt::QueuedConnection);
            return;
        }
        const QImage image = decodeBounded(file.readAll());
        QMetaObject::invokeMethod(this, [this, image] { finish(image); }, Qt::QueuedConnection);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    void finish(const QImage &decoded)
    {
        if (decoded.isNull())
            return fail(QStringLiteral("not an image"));
        m_image = roundedCover(decoded, m_size, m_radius);
        emit finished();
    }
    void fail(const QString &error)
    {
        m_error = error;
        emit finished();
    }

    QSize m_size;
    double m_radius;
    QNetworkAccessManager *m_network = nullptr;
    QImage m_image;
    QString m_error;
};

} // namespace

QImage roundedCover(const QImage &source, QSize size, double radius)
{
    if (source.isNull() || size.isEmpty())
        return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the corners outside the clip are never painted.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
    painter.setClipPath(clip);
    // For a 400x200 source and a 100x100 size, scaled is 200x100 and the target starts at x = -50,
    // so 50 pixels are cut off on either side.
    const QSizeF scaled = QSizeF(source.size()).scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
    const QRectF target((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.drawImage(target, source);
    return out;
}

QString roundedImageId(const QString &url, double radius)
{
    // The address goes in last because its percent signs could be taken for place markers by a
    // later arg(). Radius 10 and qrc:/a.png give 10/qrc%3A%2Fa.png; the encoding leaves no slash
    // in the address, so the first slash ends the radius.
    return QStringLiteral("%1/%2").arg(qRound(radius)).arg(QString::fromLatin1(QUrl::toPercentEncoding(url)));
}

QQuickImageResponse *RoundedImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // Without a slash the radius is 0 and, as slash + 1 is then 0, the whole id is read as the
    // address.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const double radius = slash > 0 ? id.left(slash).toDouble() : 0;
    const QUrl url(QUrl::fromPercentEncoding(id.mid(slash + 1).toLatin1()));
    QSize size = requestedSize;
    if (size.width() <= 0 || size.height() <= 0)
        size = QSize(256, 256);
    size = size.boundedTo(QSize(kMaxDimension, kMaxDimension));
    return new RoundedImageResponse(url, size, radius);
}
