// What the customer waits for: from the moment an orders update leaves the relay on the
// display's socket until the first frame is presented that shows the new cart. The reference
// relay runs on a thread of its own, as it would in its own process; the display runs its real
// channel, state, view models and QML main screen in a 1920×1080 window drawn by the software
// renderer (offscreen, no GPU). Budgets for the p95, by the cart's length: 25 ms for 20 and 100
// lines, 12 ms for 500, 25 ms for 2,000 (a wholesale ticket). The same road for
// a payment status event, from the frame to the first frame showing the new status page:
// p95 within 12 ms; for a 20-line cart that brings the cart page back after a payment, and for
// the first 20-line cart of a sale, after the welcome page (every tile made anew): p95 within
// 25 ms.

#include "cartgenerator.h"
#include "hoststeal.h"
#include "offscreenscreen.h"
#include "relaythread.h"

#include "base/config.h"
#include "base/heaptuning.h"
#include "screens/framepacing.h"
#include "state/displaystate.h"
#include "app/displaywiring.h"
#include "link/pairing.h"
#include "screens/fonts.h"
#include "screens/screenmodel.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char *kCode = "5150";
constexpr QSize kWindow(1920, 1080);
// The p95 budget of an update of `lines` lines.
double budgetP95Ms(int lines)
{
    return lines == 500 ? 12 : 25;
}
// Time between updates: a quick cashier, and long enough for the list to settle.
constexpr int kGapMs = 100;

long minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A realistic update of `lines` lines whose prices differ from event to event, so every tile changes,
// and whose first line's id names the event. Photos are left out: they would be fetched from
// the network.
QByteArray ordersUpdate(int event, int lines = 20)
{
    json::value update = parseJson(cartgen::ordersUpdateText(lines, unsigned(event)));
    json::array &orders = update.as_object()["orders"].as_array();
    for (json::value &line : orders)
        line.as_object()["menu"].as_object()["photo"] = nullptr;
    orders[0].as_object()["id"] = "ev" + std::to_string(event);
    return QByteArray::fromStdString(json::serialize(update));
}

// Runs the event loop until `done` or the time is up; sleeps while there is nothing to do.
template <typename Done>
bool runUntil(Done done, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // to look at the deadline now and then
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The display connected to the relay, its main screen in a 1920×1080 window, and the clock
// readings of one delivery: the frame handed to the socket, the view models rebuilt for it,
// the first frame presented after that.
class LiveDisplay
{
public:
    // Empty when all is up, otherwise why not.
    QString start()
    {
        if (!relayThread.listening)
            return QStringLiteral("the relay cannot listen");
        qputenv("SECOND_DISPLAY_CODE", kCode);
        QString error;
        screen = OffscreenScreen::create(QString(), &error);
        if (!screen)
            return error;
        link = std::make_unique<LinkService>(displayPorts(screen->state()), relayThread.relay->appUrl(), screen->scheduler());
        screen->lifecycle().link = link.get();
        screen->model().drawLessWhileBehind([link = link.get()] { return eventsWaiting(*link); }); // as in the display
        releaseOldLinesInBackground(screen->state());
        if (!screen->show(kWindow, &error))
            return error;
        screen->start();
        // As in the display: once it is quiet, the link's kept memory and the heap go back.
        heapTrim = std::make_unique<QuietHeapTrim>(screen->scheduler(), QuietHeapTrim::kQuiet,
                                                   [link = link.get()] { giveBackIdleMemory(*link); });
        trimWhenQuiet = QObject::connect(&screen->state(), &DisplayState::rebuildRequested, &screen->state(),
                                         [trim = heapTrim.get()] { trim->activity(); });
        if (!runUntil([&] { return relayThread.relay->subscriberCount(QString::fromLatin1(kCode)) == 1
                                 && screen->state().fields().connectionStatus == "connected"; }))
            return QStringLiteral("the display did not subscribe");
        // The pairing dialog would cover the screen for its first five seconds.
        screen->dialogs().closeTopmost();
        QObject::connect(screen->window(), &QQuickWindow::frameSwapped, screen->window(), [this] {
            // A frame shows the update once the page it belongs to is on show: the cart and
            // payment pages are made in the background the first time they show.
            if (applied && presented == Clock::time_point{} && screen->pagesSettled())
                presented = Clock::now();
        }, Qt::DirectConnection);
        // The view models rebuild once per turn of the event loop, after the state has applied
        // the whole update.
        ScreenModel &model = screen->model();
        QObject::connect(&model, &ScreenModel::cartRebuilt, &model, [this] {
            const auto &lines = screen->state().cartLines();
            if (!awaitedLine.empty() && !lines.empty() && lines.front().id == awaitedLine)
                markApplied();
        });
        QObject::connect(&model, &ScreenModel::paymentChanged, &model, [this] {
            if (!awaitedMessage.empty() && screen->state().fields().paymentMessage == awaitedMessage)
                markApplied();
        });
        return {};
    }
    // Started, or the benchmark skipped with the reason.
    bool startFor(benchmark::State &state)
    {
        const QString error = start();
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
        return error.isEmpty();
    }
    ~LiveDisplay()
    {
        QObject::disconnect(trimWhenQuiet);
        if (link)
            link->closeSocket();
        // The screen outlives the link: when it is disposed it must not reach a link that is gone.
        if (screen)
            screen->lifecycle().link = nullptr;
        qunsetenv("SECOND_DISPLAY_CODE");
    }

    // The view models have been rebuilt for the awaited event.
    void markApplied()
    {
        if (!applied) {
            applied = true;
            appliedAt = Clock::now();
        }
    }

    // Delivers orders update `event` of `lines` lines (see ordersUpdate), awaiting its cart.
    double deliverCart(int event, int lines = 20)
    {
        awaitedMessage.clear();
        awaitedLine = "ev" + std::to_string(event);
        return deliver(ordersUpdate(event, lines));
    }
    // Delivers a payment status, awaiting its message.
    double deliverStatus(const QByteArray &status)
    {
        awaitedLine.clear();
        awaitedMessage = json::parse(status.toStdString()).at("message").as_string().c_str();
        return deliver(status);
    }
    void clearSamples()
    {
        appliedSamples.clear();
        faultSamples.clear();
        relaySamples.clear();
    }
    // Forgets the last delivery's readings (one that prepared the timed one).
    void dropLastSample()
    {
        appliedSamples.pop_back();
        faultSamples.pop_back();
        relaySamples.pop_back();
    }

    // Publishes `text` and waits for the first frame presented after it was applied; the
    // milliseconds from the socket to that frame, or -1 when none came.
    double deliver(const QByteArray &text)
    {
        applied = false;
        presented = {};
        const long faultsBefore = minorPageFaults();
        // From the socket: the reference relay's own work on the frame before it is written (it
        // turns the text to UTF-16 and back, the way its WebSocket library asks) is not the
        // display's, and in a store happens on another machine. It is reported on its own.
        const Clock::time_point published = relayThread.publish(QString::fromLatin1(kCode), text, &sent);
        if (!runUntil([&] { return presented != Clock::time_point{}; }))
            return -1;
        relaySamples.push_back(ms(published, sent));
        faultSamples.push_back(double(minorPageFaults() - faultsBefore));
        appliedSamples.push_back(ms(sent, appliedAt));
        return ms(sent, presented);
    }

    static double ms(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double, std::milli>(to - from).count();
    }

    RelayThread relayThread;
    std::unique_ptr<OffscreenScreen> screen;
    std::unique_ptr<LinkService> link;
    std::unique_ptr<QuietHeapTrim> heapTrim;
    QMetaObject::Connection trimWhenQuiet;
    std::string awaitedLine;    // the first line's id of the awaited cart
    std::string awaitedMessage; // the message of the awaited payment status
    Clock::time_point sent{}; // handed to the display's socket
    bool applied = false;
    Clock::time_point appliedAt{};
    Clock::time_point presented{};
    std::vector<double> appliedSamples;
    std::vector<double> relaySamples; // publish to socket, in the relay
    // Minor page faults of the whole process (the relay's thread included) per delivery: on a
    // virtual machine each one can cost microseconds.
    std::vector<double> faultSamples;
};

// Runs `deliverNext` once per iteration and reports the percentiles against `budgetMs`.
template <typename Deliver>
void measure(benchmark::State &state, LiveDisplay &display, double budgetMs, Deliver deliverNext, int gapMs = kGapMs)
{
    std::vector<double> samples;
    const std::optional<hoststeal::Reading> stealBefore = hoststeal::read();
    const auto started = std::chrono::steady_clock::now();
    // The updates during which the host took none of this process's CPUs' time (the counter
    // moves 10 ms at a time, so an update it took less from may count among them).
    std::vector<double> unstolen;
    for (auto _ : state) {
        const std::optional<hoststeal::Reading> before = hoststeal::read();
        const double ms = deliverNext();
        if (ms < 0) {
            state.SkipWithError("an update was not presented");
            return;
        }
        const std::optional<hoststeal::Reading> after = hoststeal::read();
        state.SetIterationTime(ms / 1e3);
        samples.push_back(ms);
        if (before && after && after->stolenMs == before->stolenMs)
            unstolen.push_back(ms);
        OffscreenScreen::runFor(gapMs);
    }
    const auto at = [](std::vector<double> &values, double q) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
    };
    const double p95 = at(samples, 0.95);
    state.counters["p50_ms"] = at(samples, 0.50);
    state.counters["p95_ms"] = p95;
    state.counters["max_ms"] = samples.back();
    // The part until the state has applied the update and the view models are rebuilt; the
    // rest is the QML scene's update and the drawing.
    state.counters["applied_p50_ms"] = at(display.appliedSamples, 0.50);
    state.counters["page_faults_p50"] = at(display.faultSamples, 0.50);
    state.counters["relay_p50_ms"] = at(display.relaySamples, 0.50);
    const std::string budget = QString::number(budgetMs).toStdString();
    std::string label = p95 <= budgetMs ? "p95 within the " + budget + " ms budget" : "p95 OVER the " + budget + " ms budget";
    // What the host took from this process's CPUs meanwhile: the figures of a run it took much
    // from say little about the display.
    const std::optional<hoststeal::Reading> stealAfter = hoststeal::read();
    if (stealBefore && stealAfter && stealAfter->cpus == stealBefore->cpus) {
        const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        const double stolenMs = stealAfter->stolenMs - stealBefore->stolenMs;
        const double share = wallMs > 0 ? 100.0 * stolenMs / (wallMs * stealAfter->cpus) : 0;
        state.counters["steal_ms"] = stolenMs;
        char words[96];
        std::snprintf(words, sizeof words, "; the host took %.1f %% of the time of its %d CPUs", share, stealAfter->cpus);
        label += words;
        if (!unstolen.empty() && unstolen.size() < samples.size()) {
            const double p95Unstolen = at(unstolen, 0.95);
            state.counters["p95_unstolen_ms"] = p95Unstolen;
            std::snprintf(words, sizeof words, ", none during %zu of %zu updates (their p95 %.1f ms)", unstolen.size(),
                          samples.size(), p95Unstolen);
            label += words;
        }
    }
    state.SetLabel(label);
}

void BM_FrameToPresented(benchmark::State &state)
{
    LiveDisplay display;
    if (!display.startFor(state))
        return;
    const int lines = int(state.range(0));
    int event = 0;
    const auto next = [&] { return display.deliverCart(++event, lines); };
    // The first update switches from the welcome page to the cart; the rest update it.
    const double firstMs = next();
    OffscreenScreen::runFor(500);
    display.clearSamples();

    measure(state, display, budgetP95Ms(lines), next);
    state.counters["first_ms"] = firstMs;
    state.counters["lines"] = lines;

    // Resident memory with the cart on show, and once it is cleared (goal: a 2,000-line cart
    // within 20 MB of a 20-line one, and given back after the clear), each read once the heap
    // has been trimmed after the quiet time, as in the display. The benchmarks run one after
    // another in this process, so each starts where the one before left the heap.
    const int settledMs = int(QuietHeapTrim::kQuiet.count()) + 1000;
    OffscreenScreen::runFor(settledMs);
    state.counters["rss_mb"] = residentMemoryMb();
    display.relayThread.publish(QString::fromLatin1(kCode), QByteArrayLiteral(R"({"orders":[]})"));
    if (!runUntil([&] { return display.screen->state().cartLines().empty(); }))
        state.SkipWithError("the clear was not applied");
    OffscreenScreen::runFor(settledMs);
    state.counters["rss_cleared_mb"] = residentMemoryMb();
}

// A payment status event: the cart gives way to the status page, or one status page to the
// next (processing, declined, approved with change due), each a page the customer has not
// seen yet. Budget: p95 within 12 ms.
constexpr double kPaymentBudgetP95Ms = 12;

QByteArray paymentStatus(int event)
{
    static const char *const statuses[] = {"Payment Processing", "payment declined", "Payment Successful"};
    json::object status{{"status", statuses[event % 3]},
                        {"message", event % 3 == 2 ? "Change $" + std::to_string(event % 50) + ".00"
                                                   : "Event " + std::to_string(event)},
                        {"type", "Card"}};
    return QByteArray::fromStdString(json::serialize(status));
}

void BM_PaymentStatusToPresented(benchmark::State &state)
{
    LiveDisplay display;
    if (!display.startFor(state))
        return;
    // A cart to pay for, on show before the first payment event.
    if (display.deliverCart(0) < 0) {
        state.SkipWithError("the cart was not presented");
        return;
    }
    OffscreenScreen::runFor(500);
    display.clearSamples();

    int event = 0;
    measure(state, display, kPaymentBudgetP95Ms, [&] { return display.deliverStatus(paymentStatus(++event)); });
}

// The cart coming back after a payment: a payment status puts the status page up (not timed),
// then a 20-line cart with new prices brings the cart page back. This is what the customer of
// the next sale waits for, and what a point of sale that sends fast asks many times a second.
// Budget: the p95 of a 20-line update, 25 ms.
void BM_CartAfterPayment(benchmark::State &state)
{
    LiveDisplay display;
    if (!display.startFor(state))
        return;
    int event = 0;
    if (display.deliverCart(++event) < 0) {
        state.SkipWithError("the cart was not presented");
        return;
    }
    OffscreenScreen::runFor(500);
    display.clearSamples();

    measure(state, display, 25, [&] {
        if (display.deliverStatus(paymentStatus(++event)) < 0)
            return -1.0;
        display.dropLastSample();
        OffscreenScreen::runFor(kGapMs);
        return display.deliverCart(++event);
    });
}

// The first cart of a sale: the last sale's cart was cleared (the welcome page is up) and the
// display has been quiet long enough to give its free heap back, as between two customers;
// then a 20-line cart arrives. Every tile in view is made anew. Budget: the p95 of a 20-line
// update, 25 ms.
void BM_NewSale(benchmark::State &state)
{
    LiveDisplay display;
    if (!display.startFor(state))
        return;
    OffscreenScreen::runFor(1000);
    int event = 0;
    const auto clearCart = [&] {
        display.relayThread.publish(QString::fromLatin1(kCode), QByteArrayLiteral(R"({"orders":[]})"));
        if (!runUntil([&] { return display.screen->state().cartLines().empty(); }))
            return false;
        OffscreenScreen::runFor(int(QuietHeapTrim::kQuiet.count()) + 500);
        return true;
    };
    const double firstMs = display.deliverCart(++event);
    if (firstMs < 0 || !clearCart()) {
        state.SkipWithError("the first sale was not presented and cleared");
        return;
    }
    display.clearSamples();

    measure(state, display, 25, [&] {
        const double ms = display.deliverCart(++event);
        if (ms < 0 || !clearCart())
            return -1.0;
        return ms;
    }, /*gapMs=*/0);
    state.counters["first_ms"] = firstMs;
}

// One run of a few hundred updates gives the percentiles; repeating it adds only time. With
// `smoke` (CI, on a debug build, only so the benchmark does not rot) a tenth of the updates.
void registerBenchmarks(bool smoke)
{
    const auto runs = [smoke](benchmark::IterationCount full) { return smoke ? full / 10 : full; };
    benchmark::RegisterBenchmark("BM_FrameToPresented", BM_FrameToPresented)
        ->Arg(20)->Iterations(runs(300))->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FrameToPresented", BM_FrameToPresented)
        ->Arg(100)->Arg(500)->Arg(2000)->Iterations(runs(100))->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PaymentStatusToPresented", BM_PaymentStatusToPresented)
        ->Iterations(runs(300))->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CartAfterPayment", BM_CartAfterPayment)
        ->Iterations(runs(200))->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    // Each sale waits for the heap to be given back: a few seconds each.
    benchmark::RegisterBenchmark("BM_NewSale", BM_NewSale)
        ->Iterations(runs(40))->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The display's debug lines ("writing terminal id ...") are not part of the figures.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    drawUpdatesAtOnce();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qInstallMessageHandler(quiet);
    returnLargeBlocksToTheSystem(); // as the display's main does
    QGuiApplication app(argc, argv);
    Config::setAppFlavor(Flavor::ORBA);
    installAppFonts();
    // `--smoke` is ours; the rest are the benchmark library's.
    const auto smoke = std::find(argv + 1, argv + argc, std::string_view("--smoke"));
    const bool isSmoke = smoke != argv + argc;
    if (isSmoke) {
        std::rotate(smoke, smoke + 1, argv + argc);
        --argc;
    }
    registerBenchmarks(isSmoke);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
