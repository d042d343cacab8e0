/*
 * Posts events to one channel of the relay and turns each asynchronous reply into a plain return
 * value. The constructor builds the endpoint once; every publish call posts to it, runs a local
 * event loop until the reply finishes or the deadline fires, and then sorts the outcome into
 * timeout, unreachable, refused or accepted.
 */
#include "eventpublisher.h"

#include "relay/relayprotocol.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// The relay's {"error": "..."} text, or the start of whatever else it sent.
QString relayErrorText(const QByteArray &body)
{
    if (const auto object = relayprotocol::parseObject(body)) {
        if (const boost::json::value *error = object->if_contains("error"); error && error->is_string())
            return QString::fromUtf8(error->as_string().data(), qsizetype(error->as_string().size()));
    }
    return QString::fromUtf8(body.left(200)).simplified();
}

} // namespace

EventPublisher::EventPublisher(const QUrl &relay, const QString &channel, std::chrono::milliseconds timeout)
    : m_relay(relay), m_endpoint(relay), m_timeout(timeout)
{
    QString path = relay.path(QUrl::FullyEncoded);
    // Trailing slashes go first, so an address ending in "/" does not yield "//channels". A
    // channel a=b under /base/ ends up as /base/channels/a%3Db/events.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    m_endpoint.setPath(path + QStringLiteral("/channels/") + QString::fromLatin1(QUrl::toPercentEncoding(channel))
                           + QStringLiteral("/events"),
                       QUrl::StrictMode);
    m_endpoint.setQuery(QString());
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

EventPublisher::Result EventPublisher::publish(const QByteArray &event)
{
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = m_network.post(request, event);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    // Aborting makes the reply emit finished, so a timeout leaves the loop by the same quit
    // connection as an answer.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_timeout);
    // A quit sent before exec() would be lost, so a reply that has already finished must not enter
    // the loop.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();

    Result result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    // The timeout is tested first because an aborted reply may already carry a status of 200 with
    // only part of its body.
    if (timedOut) {
        result.error = QStringLiteral("the relay at %1 did not answer within %2 ms")
                           .arg(m_relay.toString())
                           .arg(m_timeout.count());
    } else if (!status.isValid()) {
        result.error = QStringLiteral("cannot reach the relay at %1: %2").arg(m_relay.toString(), reply->errorString());
    } else if (status.toInt() != 200) {
        result.error = QStringLiteral("the relay refused the event (HTTP %1): %2")
                           .arg(status.toInt())
                           .arg(relayErrorText(body));
    } else {
        result.ok = true;
        if (const auto object = relayprotocol::parseObject(body)) {
            if (const boost::json::value *count = object->if_contains("subscribers"); count && count->is_int64())
                result.subscribers = int(count->as_int64());
        }
    }
    reply->deleteLater();
    return result;
}
