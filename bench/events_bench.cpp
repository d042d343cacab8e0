// Cost of one relay frame handled end to end on the display state: decoding the text,
// classifying the event (for an orders update: reading the lines and the amounts) and applying
// it (binding the store, pricing the combos, the promotion summary, its one rebuild request),
// and reading the totals once as the cart panels do.
#include "cartgenerator.h"
#include "base/jsonparse.h"

#include "state/displaystate.h"
#include "state/customerdisplayevent.h"
#include "base/settingsstore.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace json = boost::json;

namespace {

const std::string &updateText()
{
    return cartgen::hundredLineUpdate();
}

// Image loads are asked for once, when the first update binds the store; nothing to do here.
class NoImages : public ImageLoader
{
public:
    void getImages(bool) override {}
};

// Time stands still; the delayed rebuild of initState never fires.
class StillScheduler : public Scheduler
{
public:
    qint64 nowMs() const override { return 0; }
    void singleShot(int, std::function<void()>) override {}
};

// A started state with no settings store: a store would only be written on the first update.
struct Display
{
    NoImages images;
    StillScheduler scheduler;
    DisplayState state{DisplayState::Services{nullptr, nullptr, &images, nullptr, &scheduler}};
    Display() { state.initState(); }
};

void readTotals(const DisplayState &state)
{
    benchmark::DoNotOptimize(state.getTotalSum());
    benchmark::DoNotOptimize(state.getTax());
    benchmark::DoNotOptimize(state.wholeTotal());
}

void handleFrame(DisplayState &state, const std::string &text)
{
    json::monotonic_resource resource;
    json::value event = parseJson(text, &resource);
    customerDisplayEvent(state, std::move(event.as_object()));
    readTotals(state);
}

void BM_ordersUpdateFrame(benchmark::State &bench)
{
    const std::string &text = updateText();
    Display display;
    handleFrame(display.state, text); // binds the store
    for (auto _ : bench)
        handleFrame(display.state, text);
    if (display.state.cartLines().size() != 100u)
        bench.SkipWithError("the update was not applied");
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * text.size()));
}
BENCHMARK(BM_ordersUpdateFrame)->Unit(benchmark::kMicrosecond);

void BM_paymentStatusFrame(benchmark::State &bench)
{
    const std::string text = R"({"status":"Approved","message":"Thank you","type":"Card"})";
    Display display;
    handleFrame(display.state, updateText());
    for (auto _ : bench)
        handleFrame(display.state, text);
    if (!display.state.fields().showPaymentScreen)
        bench.SkipWithError("the status was not applied");
}
BENCHMARK(BM_paymentStatusFrame)->Unit(benchmark::kMicrosecond);

// The parts of an orders update, to see where its time goes.

void BM_parts_parse(benchmark::State &bench)
{
    const std::string &text = updateText();
    for (auto _ : bench) {
        json::monotonic_resource resource;
        benchmark::DoNotOptimize(parseJson(text, &resource));
    }
}
BENCHMARK(BM_parts_parse)->Unit(benchmark::kMicrosecond);

// Classifying a parsed event: reading its 100 lines and its amounts into the typed action.
void BM_parts_classify(benchmark::State &bench)
{
    const json::value event = parseJson(updateText());
    for (auto _ : bench)
        benchmark::DoNotOptimize(classifyEvent(event.as_object()));
}
BENCHMARK(BM_parts_classify)->Unit(benchmark::kMicrosecond);

// Applying a classified update: the reducer (combos, promotions, the cart stored) and the one
// rebuild request. The action is copied outside the timed region on every iteration.
void BM_parts_dispatch(benchmark::State &bench)
{
    const DisplayAction classified = classifyEvent(parseJson(updateText()).as_object());
    Display display;
    display.state.dispatch(DisplayAction(classified));
    for (auto _ : bench) {
        bench.PauseTiming();
        DisplayAction action = classified;
        bench.ResumeTiming();
        display.state.dispatch(std::move(action));
    }
}
BENCHMARK(BM_parts_dispatch)->Unit(benchmark::kMicrosecond);

void BM_parts_totals(benchmark::State &bench)
{
    Display display;
    handleFrame(display.state, updateText());
    for (auto _ : bench) {
        display.state.update([](DisplayChange &change) { change.markTotalsDirty(); });
        readTotals(display.state);
    }
}
BENCHMARK(BM_parts_totals)->Unit(benchmark::kMicrosecond);

// Hostile sizes. A font event with `n` distinct keys: the table keeps the role keys and a few
// others, so the time grows with the event's size only.
std::string fontEventText(int keys)
{
    json::object sizes;
    sizes.reserve(std::size_t(keys));
    for (int i = 0; i < keys; ++i)
        sizes.emplace("role" + std::to_string(i), 12 + i % 7);
    return json::serialize(json::object{{"font", std::move(sizes)}});
}

void BM_hostileFontEvent(benchmark::State &bench)
{
    const std::string text = fontEventText(int(bench.range(0)));
    for (auto _ : bench) {
        Display display;
        handleFrame(display.state, text);
        benchmark::DoNotOptimize(display.state.fields().fontOverrides.size());
    }
    bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_hostileFontEvent)->Arg(25'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();

// An orders update whose every line names a promotion of its own: refused, after reading its
// lines when it holds no more than an update may, at once when it holds more.
void BM_distinctPromotions(benchmark::State &bench)
{
    const std::string line =
        R"({"id":"p","count":1,"rateOfDiscount":10,"tempRate":2.5,"menu":{"name":"Tea","sale_price":2.5,"cost":1},"modifiers":[])";
    std::string text = R"({"orders":[)";
    for (int i = 0; i < bench.range(0); ++i) {
        const std::string n = std::to_string(i);
        text += (i ? "," : "") + line + R"(,"promoId":"P)" + n + R"(","promo_name":"Promotion )" + n + "\"}";
    }
    text += "]}";
    for (auto _ : bench) {
        Display display;
        try {
            handleFrame(display.state, text);
            bench.SkipWithError("the update was not refused");
            return;
        } catch (const std::exception &) {
        }
        benchmark::DoNotOptimize(display.state.fields().promoSummary.size());
    }
}
BENCHMARK(BM_distinctPromotions)->Arg(5'000)->Arg(60'000)->Unit(benchmark::kMillisecond);

// A start of the display from its settings file, clean or after the hostile font event was
// applied (and its table saved) in the run before.
void BM_startAfterFontEvent(benchmark::State &bench)
{
    QTemporaryDir folder;
    {
        SettingsStore store(folder.path());
        store.load();
        if (bench.range(0) > 0) {
            NoImages images;
            StillScheduler scheduler;
            DisplayState state(DisplayState::Services{&store, nullptr, &images, nullptr, &scheduler});
            state.initState();
            handleFrame(state, fontEventText(int(bench.range(0))));
        }
        store.flushNow();
    }
    for (auto _ : bench) {
        SettingsStore store(folder.path());
        store.load();
        NoImages images;
        StillScheduler scheduler;
        DisplayState state(DisplayState::Services{&store, nullptr, &images, nullptr, &scheduler});
        state.initState();
        benchmark::DoNotOptimize(state.fields().fontOverrides.size());
    }
}
BENCHMARK(BM_startAfterFontEvent)->Arg(0)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "writing terminal id" from the first update of each benchmark would clutter the table.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
