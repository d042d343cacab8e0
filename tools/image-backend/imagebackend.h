#pragma once
// The reference back end for promotional images: answers GET
// /customer-display/stores/{id}/images with a store's catalog and serves its pictures under
// /media/{name}, on loopback. On request it misbehaves, so tests can see how the display copes.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

class ImageBackend : public QObject
{
    Q_OBJECT
public:
    struct Store
    {
        QString name;
        QString logo;       // a file name under /media, or a full address, or empty
        QStringList images; // file names under /media or full addresses, in order
    };

    // How one path misbehaves.
    struct Fault
    {
        enum class Kind {
            None,
            NotFound,  // 404 with a JSON error
            Html,      // 200 with an HTML page
            Slow,      // the right answer, after delayMs
            Truncated, // the headers promise the whole body, half of it comes
            Huge,      // 200 with an endless-looking body of `bytes` bytes
            Redirect,  // 302 to `location`
        };
        Kind kind = Kind::None;
        int delayMs = 0;
        qint64 bytes = 0;
        QString location;
    };

    explicit ImageBackend(QObject *parent = nullptr);
    ~ImageBackend() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close();
    // http://host:port, without a trailing slash.
    QUrl baseUrl() const;
    QString errorString() const;

    // Reads "catalog.json" of `folder` ({"stores": {"<id>": {"name", "logo", "images"}}}) and
    // serves the files beside it. False with a reason when the description is unusable.
    bool loadFolder(const QString &folder, QString *error = nullptr);
    void setStore(const QString &id, const Store &store);
    void removeStore(const QString &id);
    void putFile(const QString &name, const QByteArray &bytes);
    void removeFile(const QString &name);

    // `path` is a request path such as "/media/a.png" or "/customer-display/stores/7/images".
    void setFault(const QString &path, const Fault &fault);
    void clearFaults();

    // Requests received for `path` (or for every path when empty) since the last reset.
    int requestCount(const QString &path = QString()) const;
    QStringList requests() const { return m_requests; }
    void resetRequests() { m_requests.clear(); }

    // The address under which `name` is served.
    QString mediaUrl(const QString &name) const;

private:
    void accept();
    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &target);
    void respond(QTcpSocket *socket, const QString &path);
    QByteArray catalogBody(const Store &store) const;

    QTcpServer *m_server;
    QHash<QString, Store> m_stores;
    QHash<QString, QByteArray> m_files;
    QHash<QString, Fault> m_faults;
    QStringList m_requests;
};
