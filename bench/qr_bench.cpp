// The hosted payment QR code: encoding a 500-character address at level L and drawing its
// modules into the square the screen gives it. Budget: both together within 2 ms.
#include "screens/qrcode.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <string>

namespace {

// The 210 square less its inner margin of 8 on each side.
constexpr int kSide = 194;
constexpr int kQuietMargin = 10;

std::string address(std::size_t length)
{
    std::string text = "https://pay.example.com/checkout/session/";
    for (std::size_t i = 0; text.size() < length; ++i)
        text += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[i * 7 % 62];
    return text;
}

void BM_QrEncodeAndDraw(benchmark::State &state)
{
    const std::string text = address(std::size_t(state.range(0)));
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QrMatrix matrix = encodeQr(text);
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        paintQr(painter, matrix, image.rect().adjusted(kQuietMargin, kQuietMargin, -kQuietMargin, -kQuietMargin));
        benchmark::DoNotOptimize(image.constBits());
        if (matrix.isEmpty())
            state.SkipWithError("the address did not fit");
    }
    state.SetLabel("budget 2 ms");
}
BENCHMARK(BM_QrEncodeAndDraw)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
