/*
 * A small HTTP server that runs on the Qt event loop and serves catalogs and pictures from tables
 * in memory. A new connection goes to accept(), which collects the request; answer() records it
 * and looks for a fault on its path; respond() builds the normal reply from the stores and files.
 * Those tables are read when a request is answered, so they can be changed while the server is
 * listening. Each connection gets one reply and is then closed.
 */
#include "image-backend/imagebackend.h"

#include "relay/httprequestreader.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace json = boost::json;

namespace {

// Size of one filler block in streamHuge, which stops adding blocks once four of them (256 KiB)
// are waiting in the socket.
constexpr qint64 kChunk = 64 * 1024;
const QString kStorePrefix = QStringLiteral("/customer-display/stores/");
const QString kStoreSuffix = QStringLiteral("/images");
const QString kMediaPrefix = QStringLiteral("/media/");

// Goes by the last suffix of the name, in either case, and not by the bytes: "A.JPG" gives
// image/jpeg.
QByteArray contentTypeFor(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    return "application/octet-stream";
}

// `extra` must consist of whole header lines, each with its own line ending, because the blank
// line that ends the headers follows it directly.
QByteArray head(int status, const QByteArray &reason, const QByteArray &contentType, qint64 length,
                const QByteArray &extra = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

void send(QTcpSocket *socket, const QByteArray &bytes)
{
    socket->write(bytes);
    // Qt first sends what is still queued and closes the connection after that, so the reply is
    // not cut off.
    socket->disconnectFromHost();
}

QByteArray jsonError(int status, const QByteArray &reason, const std::string &message)
{
    const QByteArray body = QByteArray::fromStdString(json::serialize(json::object{{"error", message}}));
    return head(status, reason, "application/json", body.size()) + body;
}

// Writes `total` bytes (a PNG signature, then filler) as the socket drains, so a huge body
// never sits in memory here either.
void streamHuge(QTcpSocket *socket, qint64 total)
{
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // Below 8 bytes the signature itself is cut, so that the body still matches the promised
    // length: a total of 3 sends 3 bytes.
    socket->write(head(200, "OK", "image/png", total) + signature.left(int(qMin<qint64>(total, 8))));
    // Shared because the lambda is copied into the signal connection; the copy called directly and
    // the connected one must count down the same number.
    auto left = std::make_shared<qint64>(qMax<qint64>(total - 8, 0));
    auto pump = [socket, left] {
        // Fills the queue only up to the limit and returns; bytesWritten calls this again once the
        // socket has sent some of it. With a total of 100, one block of 92 bytes finishes the
        // body.
        while (*left > 0 && socket->bytesToWrite() < 4 * kChunk) {
            const QByteArray chunk(int(qMin(kChunk, *left)), 'x');
            *left -= chunk.size();
            socket->write(chunk);
        }
        if (*left == 0)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

} // namespace

ImageBackend::ImageBackend(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ImageBackend::accept);
}

ImageBackend::~ImageBackend() = default;

// With port 0 the system picks a free port, which baseUrl() then reports.
bool ImageBackend::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

// Stops new connections only; sockets that were already accepted can still receive their reply.
void ImageBackend::close()
{
    m_server->close();
}

// Meaningful only after listen() has succeeded, since address and port are read from the listening
// server.
QUrl ImageBackend::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_server->serverAddress().toString());
    url.setPort(m_server->serverPort());
    return url;
}

QString ImageBackend::errorString() const
{
    return m_server->errorString();
}

// Stores are taken one by one, each after its pictures have been read. A failure partway leaves
// the stores and pictures loaded before it in place.
bool ImageBackend::loadFolder(const QString &folder, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile description(QDir(folder).filePath(QStringLiteral("catalog.json")));
    if (!description.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(description.fileName()));
    // Passing an error code makes malformed JSON a normal failure here instead of an exception.
    std::error_code parseError;
    const json::value root = json::parse(description.readAll().toStdString(), parseError);
    const json::object *stores = !parseError && root.is_object() && root.as_object().contains("stores")
                                     ? root.as_object().at("stores").if_object()
                                     : nullptr;
    if (!stores)
        return fail(QStringLiteral("%1 needs an object \"stores\"").arg(description.fileName()));
    // A missing key or a value that is not a string gives an empty string, so name and logo are
    // optional.
    const auto text = [](const json::object &o, std::string_view key) {
        const json::value *v = o.if_contains(key);
        return v && v->is_string() ? QString::fromStdString(std::string(v->get_string())) : QString();
    };
    for (const auto &[id, value] : *stores) {
        if (!value.is_object())
            return fail(QStringLiteral("store %1 is not an object").arg(QString::fromStdString(std::string(id))));
        const json::object &o = value.get_object();
        Store store{text(o, "name"), text(o, "logo"), {}};
        if (const json::array *images = o.contains("images") ? o.at("images").if_array() : nullptr) {
            for (const json::value &image : *images) {
                if (image.is_string())
                    store.images.append(QString::fromStdString(std::string(image.get_string())));
            }
        }
        // A separate list, so that the logo is read like the other pictures without joining the
        // store's images.
        QStringList names = store.images;
        names.append(store.logo);
        for (const QString &name : names) {
            // An absent logo and full addresses have no file in the folder to read.
            if (name.isEmpty() || name.contains(QLatin1String("://")))
                continue;
            QFile file(QDir(folder).filePath(name));
            // A name must be a bare file name: "art/a.png" is refused because its fileName() is
            // "a.png".
            if (QFileInfo(name).fileName() != name || !file.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read the picture %1").arg(name));
            putFile(name, file.readAll());
        }
        setStore(QString::fromStdString(std::string(id)), store);
    }
    return true;
}

void ImageBackend::setStore(const QString &id, const Store &store)
{
    m_stores.insert(id, store);
}

void ImageBackend::removeStore(const QString &id)
{
    m_stores.remove(id);
}

void ImageBackend::putFile(const QString &name, const QByteArray &bytes)
{
    m_files.insert(name, bytes);
}

void ImageBackend::removeFile(const QString &name)
{
    m_files.remove(name);
}

// The path is the percent-decoded form, as answer() looks it up. Each path holds one fault, and a
// later one replaces it.
void ImageBackend::setFault(const QString &path, const Fault &fault)
{
    m_faults.insert(path, fault);
}

void ImageBackend::clearFaults()
{
    m_faults.clear();
}

int ImageBackend::requestCount(const QString &path) const
{
    return path.isEmpty() ? int(m_requests.size()) : int(m_requests.count(path));
}

// Encodes what answer() decodes: "a b.png" becomes /media/a%20b.png. Needs a listening server,
// because the port is part of the address.
QString ImageBackend::mediaUrl(const QString &name) const
{
    if (name.contains(QLatin1String("://")))
        return name;
    return baseUrl().toString() + kMediaPrefix + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

void ImageBackend::accept()
{
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Held by the lambda below, so it keeps its partial request between reads and goes away
        // together with the socket.
        auto reader = std::make_shared<relayhttp::HttpRequestReader>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
            // Anything that arrives after a complete request is ignored, which keeps it to one
            // reply for each connection.
            if (reader->state() == relayhttp::HttpRequestReader::State::Complete)
                return;
            switch (reader->feed(socket->readAll())) {
            case relayhttp::HttpRequestReader::State::Complete:
                answer(socket, reader->request().method, reader->request().path);
                break;
            case relayhttp::HttpRequestReader::State::Failed:
                send(socket, jsonError(reader->errorStatus(), "Bad Request", reader->errorMessage().toStdString()));
                break;
            default:
                break;
            }
        });
    }
}

void ImageBackend::answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target)
{
    const QString path = QUrl::fromPercentEncoding(target);
    // Recorded before the method and fault checks, so refused and faulty requests count as well.
    m_requests.append(path);
    if (method != "GET")
        return send(socket, jsonError(405, "Method Not Allowed", "only GET is served"));

    // A path without an entry yields a default Fault, whose kind is None.
    const Fault fault = m_faults.value(path);
    switch (fault.kind) {
    case Fault::Kind::None:
        return respond(socket, path);
    case Fault::Kind::NotFound:
        return send(socket, jsonError(404, "Not Found", "no such store"));
    case Fault::Kind::Html: {
        const QByteArray page = "<!DOCTYPE html><html><body><h1>Service unavailable</h1></body></html>";
        return send(socket, head(200, "OK", "text/html; charset=utf-8", page.size()) + page);
    }
    case Fault::Kind::Slow:
        // With the socket as context, the timer does nothing if the client has left and the socket
        // is gone.
        QTimer::singleShot(fault.delayMs, socket, [this, socket, path] { respond(socket, path); });
        return;
    case Fault::Kind::Truncated:
        // Only leaves a mark on this socket; respond() reads it when it assembles the body.
        socket->setProperty("truncate", true);
        return respond(socket, path);
    case Fault::Kind::Huge:
        return streamHuge(socket, fault.bytes);
    case Fault::Kind::Redirect:
        return send(socket, head(302, "Found", "text/plain", 0, "Location: " + fault.location.toUtf8() + "\r\n"));
    }
}

void ImageBackend::respond(QTcpSocket *socket, const QString &path)
{
    QByteArray contentType;
    QByteArray body;
    if (path.startsWith(kStorePrefix) && path.endsWith(kStoreSuffix)) {
        // For /customer-display/stores/7/images the prefix has 25 characters and the suffix 7, so
        // 33 - 25 - 7 leaves the one character "7".
        const QString id = path.mid(kStorePrefix.size(), path.size() - kStorePrefix.size() - kStoreSuffix.size());
        const auto store = m_stores.constFind(id);
        if (store == m_stores.cend())
            return send(socket, jsonError(404, "Not Found", "no such store"));
        contentType = "application/json";
        body = catalogBody(*store);
    } else if (path.startsWith(kMediaPrefix) && m_files.contains(path.mid(kMediaPrefix.size()))) {
        const QString name = path.mid(kMediaPrefix.size());
        contentType = contentTypeFor(name);
        body = m_files.value(name);
    } else {
        return send(socket, jsonError(404, "Not Found", "nothing here"));
    }
    // The length is that of the full body even when only half follows: 1000 bytes promised, 500
    // sent, then the connection closes.
    QByteArray bytes = head(200, "OK", contentType, body.size());
    bytes += socket->property("truncate").toBool() ? body.left(body.size() / 2) : body;
    send(socket, bytes);
}

QByteArray ImageBackend::catalogBody(const Store &store) const
{
    json::array images;
    for (const QString &name : store.images)
        images.push_back(json::object{{"image", mediaUrl(name).toStdString()}});
    json::object restaurant{{"name", store.name.toStdString()}};
    // The key is left out altogether when the store has no logo.
    if (!store.logo.isEmpty())
        restaurant["shop_logo"] = mediaUrl(store.logo).toStdString();
    const json::object body{{"datas", json::object{{"customerdisplayImages", std::move(images)},
                                                   {"restaurant", std::move(restaurant)}}}};
    return QByteArray::fromStdString(json::serialize(body));
}
