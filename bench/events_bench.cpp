// Cost of one relay frame handled end to end on the display state: decoding the text as the
// channel gets it, classifying the event (for an orders update: reading the lines and the
// amounts) and applying it (binding the store, pricing the combos, the promotion summary, its
// one rebuild request), and reading the totals once as the cart panels do. Orders updates come
// in three lengths: 100 lines, 500 and a 2,000-line wholesale ticket.
#include "cartgenerator.h"
#include "base/heaptuning.h"
#include "base/jsonparse.h"

#include "link/framedecoder.h"
#include "state/displaystate.h"
#include "state/customerdisplayevent.h"
#include "state/displayaction.h"
#include "base/settingsstore.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace json = boost::json;

namespace {

// The orders update of `lines` lines, made once; prints its size the first time.
const std::string &updateText(int lines = 100)
{
    static std::map<int, std::string> texts;
    auto [it, added] = texts.try_emplace(lines);
    if (added) {
        it->second = cartgen::ordersUpdateText(lines);
        std::printf("orders update: %d lines, %zu bytes of JSON\n", lines, it->second.size());
    }
    return it->second;
}

// The same text as the socket hands it over.
const QString &updateFrame(int lines)
{
    static std::map<int, QString> frames;
    auto [it, added] = frames.try_emplace(lines);
    if (added)
        it->second = QString::fromStdString(updateText(lines));
    return it->second;
}

void cartLengths(benchmark::internal::Benchmark *bench)
{
    bench->Arg(100)->Arg(500)->Arg(2000);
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

// The frame decoded as the channel decodes it, with memory kept from one frame to the next.
void handleFrame(DisplayState &state, FrameDecoder &frames, const QString &text)
{
    customerDisplayEvent(state, frames.decode(text));
    frames.release();
    readTotals(state);
}

void handleFrame(DisplayState &state, const QString &text)
{
    FrameDecoder frames;
    handleFrame(state, frames, text);
}

void BM_ordersUpdateFrame(benchmark::State &bench)
{
    const int lines = int(bench.range(0));
    const QString &text = updateFrame(lines);
    Display display;
    FrameDecoder frames;
    handleFrame(display.state, frames, text); // binds the store
    for (auto _ : bench)
        handleFrame(display.state, frames, text);
    if (display.state.cartLines().size() != std::size_t(lines))
        bench.SkipWithError("the update was not applied");
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * updateText(lines).size()));
}
BENCHMARK(BM_ordersUpdateFrame)->Apply(cartLengths)->Unit(benchmark::kMicrosecond);

// The same update as the display's channel reads it: straight from the text, without parsing
// the whole event first.
void BM_ordersUpdateText(benchmark::State &bench)
{
    const int lines = int(bench.range(0));
    const QString &text = updateFrame(lines);
    Display display;
    FrameDecoder frames;
    const auto handle = [&] {
        std::optional<DisplayAction> action = classifyOrdersText(frames.text(text));
        if (!action)
            return false;
        display.state.dispatch(std::move(*action));
        frames.release();
        readTotals(display.state);
        return true;
    };
    if (!handle()) { // binds the store
        bench.SkipWithError("the update was not read from its text");
        return;
    }
    for (auto _ : bench)
        handle();
    if (display.state.cartLines().size() != std::size_t(lines))
        bench.SkipWithError("the update was not applied");
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * updateText(lines).size()));
}
BENCHMARK(BM_ordersUpdateText)->Apply(cartLengths)->Unit(benchmark::kMicrosecond);

void BM_paymentStatusFrame(benchmark::State &bench)
{
    const QString text = QStringLiteral(R"({"status":"Approved","message":"Thank you","type":"Card"})");
    Display display;
    FrameDecoder frames;
    handleFrame(display.state, frames, updateFrame(100));
    for (auto _ : bench)
        handleFrame(display.state, frames, text);
    if (!display.state.fields().showPaymentScreen)
        bench.SkipWithError("the status was not applied");
}
BENCHMARK(BM_paymentStatusFrame)->Unit(benchmark::kMicrosecond);

// The parts of an orders update, to see where its time goes.

// The frame from the socket's text to the JSON value the event sink gets.
void BM_parts_decode(benchmark::State &bench)
{
    const QString &text = updateFrame(int(bench.range(0)));
    FrameDecoder frames;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(frames.decode(text));
        frames.release();
    }
    // What the channel holds on to between frames of this size (the text block is only
    // resident as far as a frame writes it).
    bench.counters["kept_MiB"] = double(frames.keptBytes()) / (1 << 20);
}
BENCHMARK(BM_parts_decode)->Apply(cartLengths)->Unit(benchmark::kMicrosecond);

void BM_parts_parse(benchmark::State &bench)
{
    const std::string &text = updateText(int(bench.range(0)));
    for (auto _ : bench) {
        json::monotonic_resource resource;
        benchmark::DoNotOptimize(parseJson(text, &resource));
    }
}
BENCHMARK(BM_parts_parse)->Apply(cartLengths)->Unit(benchmark::kMicrosecond);

// Classifying a parsed event: reading its lines and its amounts into the typed action.
void BM_parts_classify(benchmark::State &bench)
{
    const json::value event = parseJson(updateText(int(bench.range(0))));
    for (auto _ : bench)
        benchmark::DoNotOptimize(classifyEvent(event.as_object()));
}
BENCHMARK(BM_parts_classify)->Apply(cartLengths)->Unit(benchmark::kMicrosecond);

// Parsing and classifying together, as one read straight from the text.
void BM_parts_readText(benchmark::State &bench)
{
    const std::string &text = updateText(int(bench.range(0)));
    for (auto _ : bench)
        benchmark::DoNotOptimize(classifyOrdersText(text));
}
BENCHMARK(BM_parts_readText)->Apply(cartLengths)->Unit(benchmark::kMicrosecond);

// Applying a classified update: the reducer (combos, promotions, the old cart let go, the new
// one stored) and the one rebuild request. The action is copied outside the timed region on
// every iteration.
void BM_parts_dispatch(benchmark::State &bench)
{
    const DisplayAction classified = classifyEvent(parseJson(updateText(int(bench.range(0)))).as_object());
    Display display;
    display.state.dispatch(DisplayAction(classified));
    for (auto _ : bench) {
        bench.PauseTiming();
        DisplayAction action = classified;
        bench.ResumeTiming();
        display.state.dispatch(std::move(action));
    }
}
BENCHMARK(BM_parts_dispatch)->Apply(cartLengths)->Unit(benchmark::kMicrosecond);

void BM_parts_totals(benchmark::State &bench)
{
    Display display;
    handleFrame(display.state, updateFrame(int(bench.range(0))));
    for (auto _ : bench) {
        display.state.update([](DisplayChange &change) { change.markTotalsDirty(); });
        readTotals(display.state);
    }
}
BENCHMARK(BM_parts_totals)->Apply(cartLengths)->Unit(benchmark::kMicrosecond);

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
    const QString text = QString::fromStdString(fontEventText(int(bench.range(0))));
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
    const QString frame = QString::fromStdString(text);
    for (auto _ : bench) {
        Display display;
        try {
            handleFrame(display.state, frame);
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
            handleFrame(state, QString::fromStdString(fontEventText(int(bench.range(0)))));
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
    returnLargeBlocksToTheSystem(); // the display's heap settings
    // "writing terminal id" from the first update of each benchmark would clutter the table.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
