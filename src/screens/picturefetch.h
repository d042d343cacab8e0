#pragma once

#include <QImage>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QTimer;

// Fetches one picture from an http or https address with bounds on everything the other side
// controls: the body's size, the picture's dimensions and the time it takes. A new fetch
// cancels the one before; a cancelled fetch reports nothing.
class PictureFetch : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        qint64 maxBytes = 4 * 1024 * 1024;
        // Width and height; checked from the header before any pixel is decoded.
        int maxSide = 2048;
        int timeoutMs = 15000;
    };

    explicit PictureFetch(QObject *parent = nullptr);
    PictureFetch(Limits limits, QObject *parent = nullptr);
    ~PictureFetch() override;

    void fetch(const QString &address);
    void cancel();
    bool busy() const { return m_reply != nullptr; }

signals:
    void arrived(const QImage &picture);
    // One line on why; the customer sees nothing of it.
    void failed(const QString &reason);

private:
    void finish();
    void fail(const QString &reason);

    Limits m_limits;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_deadline = nullptr;
    bool m_tooLarge = false;
};

// A picture from the network, drawn scaled to fit inside the item and clipped to rounded
// corners. Transparent until the picture has arrived; `ready` then turns true, and the view
// fades it in. A picture that cannot be had leaves the item transparent.
class NetworkPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NetworkPicture)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit NetworkPicture(QQuickItem *parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString &source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool ready() const { return !m_picture.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void radiusChanged();
    void readyChanged();

private:
    void show(const QImage &picture);

    QString m_source;
    qreal m_radius = 0;
    QImage m_picture;
    PictureFetch m_fetch;
};
