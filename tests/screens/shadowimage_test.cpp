/*
 * Checks that blurCoverage yields the very same floats as a direct two-pass Gaussian convolution
 * written out here. Each case brings a coverage mask, painted with Qt or computed from a formula,
 * as w * h floats in row order. plainBlur turns it into the wanted result, blurCoverage works in
 * place on a second copy, and the two buffers are compared byte by byte, with no tolerance.
 */
#include "screens/shadowimage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The plain separable convolution: every tap of every pixel, in kernel order, with the kernel
// the blur uses.
std::vector<float> plainBlur(std::vector<float> mask, int w, int h, double sigma)
{
    if (sigma <= 0)
        return mask;
    const std::vector<float> kernel = gaussianKernel(sigma);
    // The taps run from -radius to radius, so the kernel must have an odd length, 2 * radius + 1.
    const int radius = static_cast<int>(kernel.size() / 2);
    // A second buffer, because each sum needs neighbours that the horizontal pass has not yet
    // changed.
    std::vector<float> pass(mask.size());
    const auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            // Taps that fall outside the image are left out and the rest are not rescaled, so the
            // outside counts as zero: at x = 0 the sum starts at k = 0. Ascending k matters, since
            // float sums depend on their order.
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
    return mask;
}

std::vector<float> maskOf(int w, int h, const std::function<float(int, int)> &coverage)
{
    std::vector<float> mask(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask[static_cast<std::size_t>(y) * w + x] = coverage(x, y);
    return mask;
}

// A rounded rectangle drawn with antialiasing, as a card's shadow starts.
std::vector<float> roundedRect(int w, int h, QRectF rect, double radius)
{
    QImage coverage(w, h, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter.fillPath(path, QColor(0, 0, 0, 255));
    }
    // Rows are fetched by scan line because QImage pads them to four bytes: a 75 pixel row takes
    // 76.
    return maskOf(w, h, [&](int x, int y) { return coverage.constScanLine(y)[x] / 255.0f; });
}

struct BlurCase
{
    std::string name;
    int w;
    int h;
    double sigma;
    std::vector<float> mask;
};

TEST(ShadowBlur, EqualsThePlainConvolutionBitForBit)
{
    const std::vector<BlurCase> cases = {
        {"badge glow", 204, 210, blurSigma(30), roundedRect(204, 210, QRectF(54, 54, 96, 96), 48)},
        {"card core", 75, 75, blurSigma(24), roundedRect(75, 75, QRectF(14, 14, 47, 47), 16)},
        {"wide card", 420, 90, blurSigma(12), roundedRect(420, 90, QRectF(8, 8, 404, 74), 10)},
        {"coverage against the edges", 40, 30, 3.2, roundedRect(40, 30, QRectF(-5, 20, 30, 20), 4)},
        {"kernel wider than the image", 9, 7, 6.0, maskOf(9, 7, [](int x, int y) { return (x + y) % 3 ? 0.5f : 0.0f; })},
        {"one pixel in the middle", 31, 31, 2.5, maskOf(31, 31, [](int x, int y) { return x == 15 && y == 15 ? 1.0f : 0.0f; })},
        {"one pixel in a corner", 20, 12, 1.7, maskOf(20, 12, [](int x, int y) { return x == 19 && y == 0 ? 0.75f : 0.0f; })},
        {"a ring with a hole", 50, 50, 2.0,
         maskOf(50, 50, [](int x, int y) {
             // Squared distance from (25, 25): covered between radius 10 and 20, both excluded, so
             // rows through the middle meet a gap of zeros.
             const int d = (x - 25) * (x - 25) + (y - 25) * (y - 25);
             return d < 400 && d > 100 ? 1.0f : 0.0f;
         })},
        {"two islands far apart", 64, 48, 1.2,
         maskOf(64, 48, [](int x, int y) { return (x < 4 && y < 4) || (x > 58 && y > 40) ? 0.3f : 0.0f; })},
        {"all covered", 16, 16, 2.0, maskOf(16, 16, [](int, int) { return 1.0f; })},
        {"one row", 33, 1, 1.5, maskOf(33, 1, [](int x, int) { return x == 10 ? 1.0f : 0.0f; })},
        {"one column", 1, 33, 1.5, maskOf(1, 33, [](int, int y) { return y > 20 ? 1.0f : 0.0f; })},
        {"nothing covered", 12, 12, 2.0, std::vector<float>(144, 0.0f)},
        {"no blur", 8, 8, 0.0, maskOf(8, 8, [](int x, int) { return x / 8.0f; })},
    };
    for (const BlurCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> want = plainBlur(c.mask, c.w, c.h, c.sigma);
        std::vector<float> got = c.mask;
        blurCoverage(got, c.w, c.h, c.sigma);
        ASSERT_EQ(got.size(), want.size());
        // Bytes are compared, so even 0.0 against -0.0 fails, which == would let pass.
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
    }
}

} // namespace
