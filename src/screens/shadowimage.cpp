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

} // namespace

std::vector<float> gaussianKernel(double sigma)
{
    if (!(sigma > 0))
        return {1.0f};
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float &k : kernel)
        k /= sum;
    return kernel;
}

// One axis at a time. Each pixel's sum runs over the kernel in order, as a plain convolution
// would, but the loops go across the image for each tap, so the compiler can sum several pixels
// at once, and the taps that fall outside the mask's covered rows and columns are left out:
// their terms are zero, and adding zero changes no sum. The result is the plain convolution's,
// bit for bit, in a fraction of its time (a badge's glow took the UI thread 7 to 9 ms the plain
// way).
//
// Built twice where the compiler can: for processors with AVX2, eight pixels a step, and for any
// other, the loader picking one at start. AVX2 alone brings no fused multiply-add, so both sum
// the same way.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
__attribute__((target_clones("avx2", "default")))
#endif
void blurCoverage(std::vector<float> &mask, int w, int h, double sigma)
{
    if (sigma <= 0 || w <= 0 || h <= 0 || mask.size() != static_cast<std::size_t>(w) * h)
        return;
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = static_cast<int>(kernel.size() / 2);

    // The covered box, [x0, x1) by [y0, y1); nothing covered leaves nothing to blur.
    int x0 = w, x1 = 0, y0 = h, y1 = 0;
    for (int y = 0; y < h; ++y) {
        const float *line = mask.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            if (line[x] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    }
    if (x0 >= x1)
        return;

    // Across: rows outside [y0, y1) stay zero.
    std::vector<float> pass(mask.size(), 0.0f);
    for (int y = y0; y < y1; ++y) {
        const float *__restrict in = mask.data() + static_cast<std::size_t>(y) * w;
        float *__restrict out = pass.data() + static_cast<std::size_t>(y) * w;
        for (int k = -radius; k <= radius; ++k) {
            const float weight = kernel[k + radius];
            const int from = std::max(0, x0 - k);
            const int to = std::min(w, x1 - k);
            for (int x = from; x < to; ++x)
                out[x] += weight * in[x + k];
        }
    }
    // Down: only the rows [y0, y1) of the first pass hold anything.
    std::fill(mask.begin(), mask.end(), 0.0f);
    for (int y = 0; y < h; ++y) {
        float *__restrict out = mask.data() + static_cast<std::size_t>(y) * w;
        const int from = std::max(-radius, y0 - y);
        const int to = std::min(radius, y1 - 1 - y);
        for (int k = from; k <= to; ++k) {
            const float weight = kernel[k + radius];
            const float *__restrict in = pass.data() + static_cast<std::size_t>(y + k) * w;
            for (int x = 0; x < w; ++x)
                out[x] += weight * in[x];
        }
    }
}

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
    blurCoverage(mask, w, h, blurSigma(shadow.blurRadius));

    const QColor color = QColor::fromRgba(shadow.color);
    const float alpha = color.alphaF();
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = std::clamp(mask[static_cast<std::size_t>(y) * w + x], 0.0f, 1.0f) * alpha;
            line[x] = qPremultiply(qRgba(red, green, blue, qRound(a * 255)));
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
