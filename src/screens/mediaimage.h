#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>

class CustomerDisplayMediaCache;

// The address under which the screen loads the picture of `url` from the media cache: scaled
// to cover the requested size (cropping what overflows) or, with `fit`, to fit inside it, and
// clipped to rounded corners of `radius`.
QString mediaImageSource(const QString &url, bool fit, double radius);

// Serves image://media/<cover|fit>/<radius>/<percent-encoded url> from the files the media
// cache has validated, decoded and scaled off the UI thread; never from the network. A picture
// that is not in the cache or does not decode gives an error, which the view shows as its
// fallback.
class MediaImageProvider : public QQuickAsyncImageProvider
{
public:
    explicit MediaImageProvider(const CustomerDisplayMediaCache &cache) : m_cache(cache) {}
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    const CustomerDisplayMediaCache &m_cache;
};
