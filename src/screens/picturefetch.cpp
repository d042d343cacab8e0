/*
 * Downloads one picture at a time under limits and paints it in a QML item. A request ends in the
 * finish handler, which checks size, network error, header and decoding in that order and then
 * emits either the picture or a reason. The item clears its picture when its source changes,
 * starts or cancels the fetch, and shows what arrives. The current reply pointer is the shared
 * state: it is cleared before a reply is aborted by a cancel or its result is handled, so one
 * request is not finished twice.
 */
#include "screens/picturefetch.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

PictureFetch::PictureFetch(QObject *parent) : PictureFetch(Limits(), parent) {}

// The manager and the timer are children of this object, so they are deleted with it.
PictureFetch::PictureFetch(Limits limits, QObject *parent)
    : QObject(parent), m_limits(limits), m_network(new QNetworkAccessManager(this)), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { fail(QStringLiteral("no answer in time")); });
}

PictureFetch::~PictureFetch()
{
    // Ends a running request while the members its handlers use still exist; the child objects are
    // destroyed only later, by the QObject base.
    cancel();
}

void PictureFetch::cancel()
{
    m_deadline->stop();
    // The order matters: abort() emits finished synchronously, so the pointer is cleared and the
    // handlers are disconnected first. Otherwise a cancel would run finish() and report a failure.
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PictureFetch::fetch(const QString &address)
{
    cancel();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Reported once the caller has returned, as a network failure would be.
        QMetaObject::invokeMethod(this, [this] { emit failed(QStringLiteral("not an http or https address")); },
                                  Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    // This timeout concerns a transfer that stalls, whereas the deadline timer started below
    // bounds the whole request, so a server that keeps trickling bytes is cut off too.
    request.setTransferTimeout(m_limits.timeoutMs);
    m_tooLarge = false;
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    // A declared length over the limit stops the request early. The abort leads straight into
    // finish(), where the flag set beforehand makes the reason "too large" instead of a cancelled
    // operation.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && declared > m_limits.maxBytes) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    // Covers bodies whose length is not declared or is declared too small, by counting what has
    // really arrived.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > m_limits.maxBytes) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &PictureFetch::finish);
    m_deadline->start(m_limits.timeoutMs);
}

void PictureFetch::finish()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Cleared before anything is emitted, so a listener may start a new fetch from its slot. The
    // reply itself stays readable, since deleteLater() waits for the event loop.
    m_reply = nullptr;
    m_deadline->stop();
    reply->deleteLater();
    if (m_tooLarge)
        return fail(QStringLiteral("the body is larger than %1 bytes").arg(m_limits.maxBytes));
    if (reply->error() != QNetworkReply::NoError)
        return fail(reply->errorString());
    // One byte beyond the limit is enough to notice an oversized body without reading the rest:
    // with the default limit of 4194304 at most 4194305 bytes are read.
    const QByteArray body = reply->read(m_limits.maxBytes + 1);
    if (body.size() > m_limits.maxBytes)
        return fail(QStringLiteral("the body is larger than %1 bytes").arg(m_limits.maxBytes));
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid())
        return fail(QStringLiteral("not a picture"));
    // A side exactly at the limit passes: with the default of 2048, 2048×2048 is decoded and
    // 2049×10 is refused.
    if (size.width() > m_limits.maxSide || size.height() > m_limits.maxSide)
        return fail(QStringLiteral("a picture of %1×%2 is too large").arg(size.width()).arg(size.height()));
    const QImage picture = reader.read();
    if (picture.isNull())
        return fail(QStringLiteral("the picture cannot be decoded: %1").arg(reader.errorString()));
    emit arrived(picture);
}

void PictureFetch::fail(const QString &reason)
{
    // Cancels before emitting, so that a fetch started by a listener is not cancelled on return.
    // After finish() no reply is left and this only stops the timer.
    cancel();
    emit failed(reason);
}

NetworkPicture::NetworkPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(&m_fetch, &PictureFetch::arrived, this, &NetworkPicture::show);
    connect(&m_fetch, &PictureFetch::failed, this,
            [](const QString &reason) { qDebug().noquote() << "picture not shown:" << reason; });
}

void NetworkPicture::setSource(const QString &source)
{
    // Setting the same address again does nothing, so it does not retry a picture that failed.
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    // Drops the old picture at once, so it is not shown under the new address while the fetch
    // runs.
    show(QImage());
    if (source.isEmpty())
        m_fetch.cancel();
    else
        m_fetch.fetch(source);
}

void NetworkPicture::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void NetworkPicture::show(const QImage &picture)
{
    // Readiness is compared before and after, so replacing one picture by another repaints without
    // a readyChanged.
    const bool wasReady = ready();
    m_picture = picture;
    if (wasReady != ready())
        emit readyChanged();
    update();
}

void NetworkPicture::paint(QPainter *painter)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
    painter->setClipPath(clip);
    // Keeps the proportions and centres the result: a 400×200 picture in a 100×100 item is drawn
    // 100×50, starting 25 below the top.
    const QSizeF fitted = QSizeF(m_picture.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    painter->drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                              fitted.height()),
                       m_picture);
}
