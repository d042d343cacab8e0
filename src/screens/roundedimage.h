#pragma once

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

// The image scaled to cover `size` (cropping what overflows, centred) and clipped to a rounded
// rectangle of `radius`; transparent outside the corners.
QImage roundedCover(const QImage &source, QSize size, double radius);

// The id of `url` clipped to `radius` under image://rounded/.
QString roundedImageId(const QString &url, double radius);

// Serves image://rounded/<radius>/<percent-encoded url>: the picture at the address (http,
// https, file or qrc), scaled to cover the requested size and clipped to rounded corners, so
// that rounded images need no masks. A failed load gives an error, which the view shows as its
// plain fill.
class RoundedImageProvider : public QQuickAsyncImageProvider
{
public:
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
