#pragma once

#include "viewmodel/paymentscreen.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

// How far the badge's picture reaches beyond its circle on each side (its glow), in logical
// pixels; the glow also reaches kBadgeGlowOffsetY further down.
int statusBadgeMargin();

// The status badge baked into one picture: the glow, the filled circle and the white symbol,
// `scale` device pixels per logical pixel. Drawn in C++ so that it looks the same on every
// renderer.
QImage renderStatusBadge(viewmodel::BadgeSymbol symbol, double symbolSize, viewmodel::Argb fill,
                         viewmodel::Argb glow, double scale = 1);

// The id under image://badge/ of a badge: <symbol>/<symbol size>/<fill AARRGGBB>/<glow AARRGGBB>.
QString statusBadgeId(const viewmodel::StatusBadgeView &badge);

// Serves image://badge/<id>, baking each badge once per size.
class StatusBadgeProvider : public QQuickImageProvider
{
public:
    StatusBadgeProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QMutex m_mutex;
    QHash<QString, QImage> m_cache;
};
