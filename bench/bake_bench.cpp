// The pictures the screen bakes the first time it shows them: a payment status badge with its
// glow (on the UI thread, as the status page shows), and card shadows (on Qt's image thread).
// Budget: each within 2 ms, an eighth of a frame.
#include "screens/shadowimage.h"
#include "screens/statusbadge.h"
#include "viewmodel/textstyle.h"

#include <benchmark/benchmark.h>

namespace {

void BM_StatusBadge(benchmark::State &state)
{
    const double scale = double(state.range(0));
    for (auto _ : state) {
        const QImage badge = renderStatusBadge(viewmodel::BadgeSymbol::Cross, 50, 0xffe5484d, 0x66e5484d, scale);
        benchmark::DoNotOptimize(badge.constBits());
    }
    state.SetLabel("budget 2 ms at scale 1");
}
BENCHMARK(BM_StatusBadge)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A raised card's shadow: the core of its nine-patch (corner radius 16), and a card too small
// for one, baked at its own size.
void BM_CardShadow(benchmark::State &state)
{
    const bool small = state.range(0) != 0;
    const double radius = small ? 10 : 16;
    const int core = 2 * (16 + shadowPatch(true, radius, 999, 999).margin) + 1;
    const QSize card = small ? QSize(82, 43) : QSize(core, core);
    for (auto _ : state) {
        const QImage image = renderShadow(viewmodel::card::shadow(true), radius, card);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(small ? "82x43, budget 2 ms" : "nine-patch core, budget 2 ms");
}
BENCHMARK(BM_CardShadow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
