/*
 * Bakes round status badges and serves them by an id that carries all the drawing depends on
 * except the scale. statusBadgeId() writes the id; requestImage() parses it, takes the scale from
 * the requested width and calls renderStatusBadge() unless that id and scale are already cached.
 * The glow is the card shadow code applied to a circle.
 */
#include "screens/statusbadge.h"

#include "screens/qmlvalues.h"
#include "screens/shadowimage.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace viewmodel;

namespace {

// Bounds the memory and time of one bake, however large a picture is requested.
constexpr double kMaxScale = 4;

// renderShadow() uses the colour and blur from this but not the offset, which renderStatusBadge()
// applies itself when it places the halo.
CardShadow glowShadow(Argb glow, double scale)
{
    return {glow, 0, kBadgeGlowOffsetY * scale, kBadgeGlowBlur * scale, 0};
}

// The symbols on a 24-unit grid, as icon sets draw them: white, rounded ends.
void paintSymbol(QPainter &painter, BadgeSymbol symbol)
{
    // Pen widths are in grid units too and grow with the painter's transform: in a 48-pixel box
    // the factor is 2, so this line is 4.4 pixels wide.
    QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (symbol) {
    case BadgeSymbol::Cross:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case BadgeSymbol::Check:
        painter.drawPolyline(QPolygonF({QPointF(4.6, 12.6), QPointF(9.2, 17.2), QPointF(19.6, 6.8)}));
        break;
    case BadgeSymbol::Hourglass: {
        // The painter holds its own copy of the pen, so the new width takes effect only once the
        // pen is set again.
        pen.setWidthF(1.8);
        painter.setPen(pen);
        painter.drawLine(QPointF(6, 3), QPointF(18, 3));
        painter.drawLine(QPointF(6, 21), QPointF(18, 21));
        const QPolygonF glass({QPointF(7.5, 3), QPointF(16.5, 3), QPointF(16.5, 7), QPointF(12.9, 12),
                               QPointF(16.5, 17), QPointF(16.5, 21), QPointF(7.5, 21), QPointF(7.5, 17),
                               QPointF(11.1, 12), QPointF(7.5, 7)});
        painter.drawPolygon(glass);
        // The sand: a little left above, a heap below.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygonF({QPointF(9.5, 8), QPointF(14.5, 8), QPointF(12, 11)}));
        painter.drawPolygon(QPolygonF({QPointF(12, 16), QPointF(15.5, 19.5), QPointF(8.5, 19.5)}));
        break;
    }
    case BadgeSymbol::Info:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(12, 7.6), 1.3, 1.3);
        break;
    }
}

} // namespace

int statusBadgeMargin()
{
    // As far as the baked shadows reach: three sigmas of the blur.
    return int(std::ceil(3 * blurSigma(kBadgeGlowBlur)));
}

QImage renderStatusBadge(BadgeSymbol symbol, double symbolSize, Argb fill, Argb glow, double scale)
{
    scale = std::clamp(scale, 1.0, kMaxScale);
    const int margin = int(std::ceil(statusBadgeMargin() * scale));
    const int diameter = int(std::lround(kBadgeDiameter * scale));
    const int offset = int(std::lround(kBadgeGlowOffsetY * scale));
    // The extra rows are at the bottom only, where the lowered glow needs them.
    QImage image(diameter + 2 * margin, diameter + 2 * margin + offset, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage halo = renderShadow(glowShadow(glow, scale), diameter / 2.0, QSize(diameter, diameter));
    // The halo's own margin can be smaller than `margin`, because the constant part of the sigma
    // does not grow with the scale. For a blur radius of 10 at scale 2, `margin` is 2 * 19 = 38
    // but the halo's is 37, so it is drawn at x = 1 to stay centred on the circle.
    painter.drawImage(QPointF(margin - (halo.width() - diameter) / 2.0, margin - (halo.height() - diameter) / 2.0 + offset),
                      halo);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(fill));
    painter.drawEllipse(QRectF(margin, margin, diameter, diameter));
    const double box = symbolSize * scale;
    // Translation comes before scaling so that it counts in image pixels: a 48-pixel box in a
    // 96-pixel circle starts 24 pixels inside the circle's edge.
    painter.translate(margin + (diameter - box) / 2, margin + (diameter - box) / 2);
    painter.scale(box / 24, box / 24);
    paintSymbol(painter, symbol);
    return image;
}

QString statusBadgeId(const StatusBadgeView &badge)
{
    // Each colour must have eight hex digits left after its first character is dropped, or
    // requestImage() refuses the id.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(qmlvalues::str(badgeSymbolName(badge.symbol)))
        .arg(badge.symbolSize)
        .arg(qmlvalues::color(badge.fill).mid(1), qmlvalues::color(badge.glow).mid(1));
}

StatusBadgeProvider::StatusBadgeProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage StatusBadgeProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // <symbol>/<size>/<fill>/<glow>; anything else gives an empty image.
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 4)
        return {};
    BadgeSymbol symbol;
    if (parts[0] == QLatin1String("cross"))
        symbol = BadgeSymbol::Cross;
    else if (parts[0] == QLatin1String("check"))
        symbol = BadgeSymbol::Check;
    else if (parts[0] == QLatin1String("hourglass"))
        symbol = BadgeSymbol::Hourglass;
    else if (parts[0] == QLatin1String("info"))
        symbol = BadgeSymbol::Info;
    else
        return {};
    bool sizeOk = false;
    bool fillOk = false;
    bool glowOk = false;
    const double symbolSize = parts[1].toDouble(&sizeOk);
    const Argb fill = parts[2].toUInt(&fillOk, 16);
    const Argb glow = parts[3].toUInt(&glowOk, 16);
    if (!sizeOk || !fillOk || !glowOk || parts[2].size() != 8 || parts[3].size() != 8 || !(symbolSize > 0)
        || symbolSize > kBadgeDiameter)
        return {};
    // A larger request (a screen with more device pixels than logical ones) gets a sharper bake.
    const int plainWidth = int(kBadgeDiameter) + 2 * statusBadgeMargin();
    // Only the width decides. With a plain width of 100, a request for 250 gives 2.5 and one for
    // 900 gives 4; an unset size has width -1 and gives 1.
    const double scale = std::clamp(double(requestedSize.width()) / plainWidth, 1.0, kMaxScale);
    const QString key = id + QLatin1Char('@') + QString::number(scale);
    // Held during the bake as well, so a second thread asking for the same badge waits and then
    // finds it cached. The parsing above touches only locals and needs no lock.
    QMutexLocker lock(&m_mutex);
    auto cached = m_cache.constFind(key);
    if (cached == m_cache.constEnd())
        cached = m_cache.insert(key, renderStatusBadge(symbol, symbolSize, fill, glow, scale));
    if (size)
        *size = cached->size();
    return *cached;
}
