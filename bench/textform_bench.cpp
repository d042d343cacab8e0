// Cost of the text-form helpers that every view rebuild runs for every cart line.
#include "base/jsonparse.h"
#include "base/textform.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <charconv>
#include <random>
#include <string>
#include <vector>

namespace {

// Cart-like amounts: cents, sub-cent results of discounts and tax, a few large and tiny.
std::vector<double> amounts()
{
    // The fixed seed makes each call return the same list within one build, so every benchmark
    // that calls this runs over identical amounts and their times can be compared.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> price(0, 500);
    std::vector<double> values;
    // The count must stay a power of two that matches the 1023 mask in the loops below: a shorter
    // list would be read past its end, and a longer one would be used only in part.
    for (int i = 0; i < 1024; ++i) {
        switch (i % 8) {
        // The cast drops everything below a cent, so 123.456 becomes 12345 and then 123.45.
        case 0: values.push_back(static_cast<double>(static_cast<long>(price(random) * 100)) / 100); break;
        case 1: values.push_back(price(random) * 0.15 / 1.15); break;
        case 2: values.push_back(-price(random) / 3); break;
        // Here i is 8k + 3, so the value is k + 0.375: 0.375 for i = 3, 1.375 for i = 11. Binary
        // holds these exactly, halfway between two cents.
        case 3: values.push_back(static_cast<double>(i) / 8); break; // exact ties included
        case 4: values.push_back(price(random) * 1e9); break;
        // These stay below about half a cent, so with two decimals their digits round away.
        case 5: values.push_back(price(random) * 1e-5); break;
        default: values.push_back(price(random)); break;
        }
    }
    return values;
}

void BM_formatFixed2(benchmark::State &state)
{
    const auto values = amounts();
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index from 1023 back to 0 without a division, and DoNotOptimize keeps
        // the compiler from dropping a call whose result is unused.
        benchmark::DoNotOptimize(textform::formatFixed(values[i++ & 1023], 2));
    }
}
BENCHMARK(BM_formatFixed2);

void BM_formatFixed6(benchmark::State &state)
{
    const auto values = amounts();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(textform::formatFixed(values[i++ & 1023], 6));
    }
}
BENCHMARK(BM_formatFixed6);

// Baseline: the library's own fixed formatting (half-even on ties) into a string.
void BM_toCharsFixed2Baseline(benchmark::State &state)
{
    const auto values = amounts();
    std::size_t i = 0;
    for (auto _ : state) {
        // Even the largest double needs only 309 digits before the point, so sign, point and two
        // decimals fit and the error code can go unchecked.
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 1023],
                                          std::chars_format::fixed, 2);
        benchmark::DoNotOptimize(std::string(buffer, result.ptr));
    }
}
BENCHMARK(BM_toCharsFixed2Baseline);

void BM_realText(benchmark::State &state)
{
    const auto values = amounts();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(textform::realText(values[i++ & 1023]));
    }
}
BENCHMARK(BM_realText);

void BM_textFormScalars(benchmark::State &state)
{
    const std::vector<boost::json::value> values = {
        boost::json::value("Flat white"), boost::json::value(std::int64_t{17}),
        boost::json::value(18.0), boost::json::value(12.345), boost::json::value(nullptr),
        boost::json::value(true)};
    std::size_t i = 0;
    for (auto _ : state) {
        // Six values are not a power of two, so the index wraps by remainder here, not by a mask.
        benchmark::DoNotOptimize(textform::textForm(values[i++ % values.size()]));
    }
}
BENCHMARK(BM_textFormScalars);

void BM_textFormObject(benchmark::State &state)
{
    // Parsed once ahead of the loop, so only the conversion to text is timed.
    const auto value = parseJson(
        R"({"tag_name": "Vegan", "qty": 2, "price": 4.5, "rate": 0.15, "ok": true,
            "mods": [{"name": "Oat milk", "price": 0.8}, {"name": "Extra shot", "price": 1.0}]})");
    for (auto _ : state) {
        benchmark::DoNotOptimize(textform::textForm(value));
    }
}
BENCHMARK(BM_textFormObject);

void BM_parseDecimal(benchmark::State &state)
{
    const auto values = amounts();
    std::vector<std::string> texts;
    for (const double value : values)
        texts.push_back(textform::formatFixed(value, 2));
    // Two entries leave the plain two-decimal form: one has spaces and an exponent, the other is
    // no number. Each comes up once in 1024 iterations.
    texts[7] = " 1.5e3 ";
    texts[9] = "abc";
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(textform::parseDecimal(texts[i++ & 1023]));
    }
}
BENCHMARK(BM_parseDecimal);

} // namespace

BENCHMARK_MAIN();
