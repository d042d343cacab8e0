// Cost of one orders update: parsing the frame's JSON, reading the ticket lines, pricing the
// combo batches, the promotion summary and the totals.
#include "cartgenerator.h"
#include "base/jsonparse.h"
#include "orders/combos.h"
#include "orders/promosummary.h"
#include "orders/ticketobject.h"
#include "orders/totalscalculator.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

const std::string &updateText()
{
    return cartgen::hundredLineUpdate();
}

// Everything an orders update costs, from the frame's text to the figures on screen.
void BM_ordersUpdate(benchmark::State &state)
{
    const std::string &text = updateText();
    TotalsCalculator totals;
    for (auto _ : state) {
        json::monotonic_resource resource;
        const json::value update = parseJson(text, &resource);
        std::vector<TicketObject> lines = readTicketLines(update.at("orders"));
        applyComboBatchPrices(lines);
        PromoSummary promotions = calculatePromoSummary(lines);
        const OrderAmounts amounts{textform::textForm(update.at("discount")),
                                   textform::textForm(update.at("surcharge")),
                                   textform::textForm(update.at("gratuity"))};
        totals.markDirty();
        benchmark::DoNotOptimize(totals.getTotalSum(lines, amounts));
        benchmark::DoNotOptimize(totals.getTax(lines, amounts));
        benchmark::DoNotOptimize(totals.wholeTotal(lines, amounts));
        benchmark::DoNotOptimize(TotalsCalculator::getTotalQuantity(lines));
        benchmark::DoNotOptimize(promotions);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ordersUpdate)->Unit(benchmark::kMicrosecond);

void BM_parseOnly(benchmark::State &state)
{
    const std::string &text = updateText();
    for (auto _ : state) {
        json::monotonic_resource resource;
        benchmark::DoNotOptimize(parseJson(text, &resource));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_parseOnly)->Unit(benchmark::kMicrosecond);

// Boost.JSON's own reader (reals to the nearest double only mostly), for comparison.
void BM_parseOnlyBoostReader(benchmark::State &state)
{
    const std::string &text = updateText();
    for (auto _ : state) {
        json::monotonic_resource resource;
        benchmark::DoNotOptimize(json::parse(text, &resource));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_parseOnlyBoostReader)->Unit(benchmark::kMicrosecond);

// The same parse on the default heap, for comparison.
void BM_parseOnlyHeap(benchmark::State &state)
{
    const std::string &text = updateText();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_parseOnlyHeap)->Unit(benchmark::kMicrosecond);

// Reading the records from an already parsed update.
void BM_recordsOnly(benchmark::State &state)
{
    const json::value update = parseJson(updateText());
    const json::value &orders = update.at("orders");
    for (auto _ : state)
        benchmark::DoNotOptimize(readTicketLines(orders));
}
BENCHMARK(BM_recordsOnly)->Unit(benchmark::kMicrosecond);

// Combo prices, promotion summary and totals on records already read.
void BM_pricingOnly(benchmark::State &state)
{
    std::vector<TicketObject> lines = readTicketLines(parseJson(updateText()).at("orders"));
    const OrderAmounts amounts{"2.00", "0.50", "1.00"};
    TotalsCalculator totals;
    for (auto _ : state) {
        applyComboBatchPrices(lines);
        benchmark::DoNotOptimize(calculatePromoSummary(lines));
        totals.markDirty();
        benchmark::DoNotOptimize(totals.getTotalSum(lines, amounts));
        benchmark::DoNotOptimize(totals.getTax(lines, amounts));
        benchmark::DoNotOptimize(totals.wholeTotal(lines, amounts));
        benchmark::DoNotOptimize(TotalsCalculator::getTotalQuantity(lines));
    }
}
BENCHMARK(BM_pricingOnly)->Unit(benchmark::kMicrosecond);

} // namespace

// A big update's lines read from its text in a number of parts at once (one: on this thread
// alone), and the parts the display itself would choose for that text (parts 0): what picks the
// size of a part.
void BM_readInParts(benchmark::State &state)
{
    static std::map<int, std::string> texts;
    const int lines = int(state.range(0));
    std::string &text = texts[lines];
    if (text.empty())
        text = cartgen::ordersUpdateText(lines);
    const std::size_t parts = state.range(1) > 0 ? std::size_t(state.range(1)) : ordersReadingParts(text.size());
    std::size_t partsRead = 0;
    for (auto _ : state) {
        std::optional<OrdersEventText> event = readOrdersEventText(text, parts, &partsRead);
        if (!event || event->lines.size() != std::size_t(lines)) {
            state.SkipWithError("the update was not read");
            return;
        }
        benchmark::DoNotOptimize(event);
    }
    state.counters["bytes"] = double(text.size());
    state.counters["parts"] = double(partsRead == 0 ? 1 : partsRead);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_readInParts)
    ->ArgsProduct({{100, 250, 500, 2000}, {1, 2, 4, 8, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

BENCHMARK_MAIN();
