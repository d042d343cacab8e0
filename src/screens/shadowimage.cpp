#include "screens/shadowimage.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

using viewmodel::CardShadow;

namespace {

int reachOf(const CardShadow &shadow)
{
    return static_cast<int>(std::ceil(3 * blurSigma(shadow.blurRadius)));
}

// Blurs a coverage mask (0..1 per pixel) in place, one axis at a time.
void gaussianBlur(std::vector<float> &mask, int w, int h, double sigma)
{
    if (sigma <= 0)
        return;
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float &k : kernel)
        k /= sum;

    std::vector<float> pass(mask.size());
    const auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int k = std::max(-radius, -x); k <= std::min(radius, w - 1 - x); ++k)
                acc += kernel[k + radius] * mask[at(x + k, y)];
            pass[at(x, y)] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int k = std::max(-radius, -y); k <= std::min(radius, h - 1 - y); ++k)
                acc += kernel[k + radius] * pass[at(x, y + k)];
            mask[at(x, y)] = acc;
        }
}

} // namespace

double blurSigma(double blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

ShadowPatch shadowPatch(bool elevated, double radius, double width, double height)
{
    const CardShadow &shadow = viewmodel::card::shadow(elevated);
    const int r = std::max(0, static_cast<int>(std::lround(radius)));
    ShadowPatch patch;
    patch.margin = reachOf(shadow);
    patch.offsetX = shadow.offsetX;
    patch.offsetY = shadow.offsetY;
    const QString name = elevated ? QStringLiteral("raised") : QStringLiteral("plain");
    const int core = 2 * (r + patch.margin) + 1;
    if (width >= core && height >= core) {
        patch.id = QStringLiteral("%1/%2").arg(name).arg(r);
        patch.border = patch.margin + r + patch.margin;
    } else {
        const int w = std::max(1, static_cast<int>(std::ceil(width)));
        const int h = std::max(1, static_cast<int>(std::ceil(height)));
        patch.id = QStringLiteral("%1/%2/%3x%4").arg(name).arg(r).arg(w).arg(h);
        patch.border = 0;
    }
    return patch;
}

QImage renderShadow(const CardShadow &shadow, double radius, QSize cardSize)
{
    const int margin = reachOf(shadow);
    const int w = cardSize.width() + 2 * margin;
    const int h = cardSize.height() + 2 * margin;

    QImage coverage(w, h, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(margin, margin, cardSize.width(), cardSize.height()), radius, radius);
        painter.fillPath(path, QColor(0, 0, 0, 255));
    }
    std::vector<float> mask(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar *line = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x)
            mask[static_cast<std::size_t>(y) * w + x] = line[x] / 255.0f;
    }
    gaussianBlur(mask, w, h, blurSigma(shadow.blurRadius));

    const QColor color = QColor::fromRgba(shadow.color);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = std::clamp(mask[static_cast<std::size_t>(y) * w + x], 0.0f, 1.0f) * color.alphaF();
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), qRound(a * 255)));
        }
    }
    return image;
}

ShadowImageProvider::ShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ShadowImageProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    QMutexLocker lock(&m_mutex);
    if (auto cached = m_cache.constFind(id); cached != m_cache.constEnd()) {
        if (size)
            *size = cached->size();
        return *cached;
    }
    // <plain|raised>/<radius>[/<w>x<h>]; anything else gives an empty image.
    const QStringList parts = id.split(QLatin1Char('/'));
    bool radiusOk = false;
    const int radius = parts.value(1).toInt(&radiusOk);
    if (parts.size() < 2 || parts.size() > 3 || !radiusOk || radius < 0 || radius > 200
        || (parts[0] != QLatin1String("plain") && parts[0] != QLatin1String("raised")))
        return {};
    const bool elevated = parts[0] == QLatin1String("raised");
    const CardShadow &shadow = viewmodel::card::shadow(elevated);
    QSize card;
    if (parts.size() == 2) {
        const int core = 2 * (radius + reachOf(shadow)) + 1;
        card = QSize(core, core);
    } else {
        const QStringList dims = parts[2].split(QLatin1Char('x'));
        bool wOk = false;
        bool hOk = false;
        card = QSize(dims.value(0).toInt(&wOk), dims.value(1).toInt(&hOk));
        if (dims.size() != 2 || !wOk || !hOk || card.width() < 1 || card.height() < 1 || card.width() > 4096
            || card.height() > 4096)
            return {};
    }
    QImage image = renderShadow(shadow, radius, card);
    m_cache.insert(id, image);
    if (size)
        *size = image.size();
    return image;
}
