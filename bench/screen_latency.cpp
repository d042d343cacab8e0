// What the customer waits for: from the moment an orders update leaves the relay on the
// display's socket until the first frame is presented that shows the new cart. The reference
// relay runs on a thread of its own, as it would in its own process; the display runs its real
// channel, state, view models and QML main screen in a 1920×1080 window drawn by the software
// renderer (offscreen, no GPU). Budget: p95 within 25 ms for a 20-line cart.

#include "cartgenerator.h"
#include "offscreenscreen.h"
#include "relaythread.h"

#include "base/config.h"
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCartLines = 20;
constexpr const char *kCode = "5150";
constexpr QSize kWindow(1920, 1080);
constexpr double kBudgetP95Ms = 25;
// Time between updates: a quick cashier, and long enough for the list to settle.
constexpr int kGapMs = 100;

// A realistic 20-line update whose prices differ from event to event, so every tile changes,
// and whose first line's id names the event. Photos are left out: they would be fetched from
// the network.
QByteArray ordersUpdate(int event)
{
    json::value update = parseJson(cartgen::ordersUpdateText(kCartLines, unsigned(event)));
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

void BM_FrameToPresented(benchmark::State &state)
{
    RelayThread relayThread;
    if (!relayThread.listening) {
        state.SkipWithError("the relay cannot listen");
        return;
    }
    qputenv("SECOND_DISPLAY_CODE", kCode);
    QString error;
    std::unique_ptr<OffscreenScreen> screen = OffscreenScreen::create(QString(), &error);
    if (!screen) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    LinkService link(displayPorts(screen->state()), relayThread.relay->appUrl(), screen->scheduler());
    screen->lifecycle().link = &link;
    // The screen outlives the link: when it is disposed it must not reach a link that is gone.
    struct Unlink
    {
        AppLifecycle &lifecycle;
        ~Unlink() { lifecycle.link = nullptr; }
    } unlink{screen->lifecycle()};
    if (!screen->show(kWindow, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    screen->start();
    if (!runUntil([&] { return relayThread.relay->subscriberCount(QString::fromLatin1(kCode)) == 1
                             && screen->state().fields().connectionStatus == "connected"; })) {
        state.SkipWithError("the display did not subscribe");
        return;
    }
    // The pairing dialog would cover the cart for its first five seconds.
    screen->dialogs().closeTopmost();

    std::string awaited;
    bool applied = false;
    Clock::time_point appliedAt{};
    Clock::time_point presented{};
    // The view models rebuild once per turn of the event loop, after the state has applied the
    // whole update.
    QObject::connect(&screen->model(), &ScreenModel::cartRebuilt, &screen->model(), [&] {
        const auto &lines = screen->state().cartLines();
        if (!applied && !lines.empty() && lines.front().id == awaited) {
            applied = true;
            appliedAt = Clock::now();
        }
    });
    QObject::connect(screen->window(), &QQuickWindow::frameSwapped, screen->window(), [&] {
        if (applied && presented == Clock::time_point{})
            presented = Clock::now();
    }, Qt::DirectConnection);

    int event = 0;
    std::vector<double> appliedSamples;
    const auto deliver = [&]() -> double {
        const QByteArray text = ordersUpdate(++event);
        awaited = "ev" + std::to_string(event);
        applied = false;
        presented = {};
        const Clock::time_point sent = relayThread.publish(QString::fromLatin1(kCode), text);
        if (!runUntil([&] { return presented != Clock::time_point{}; }))
            return -1;
        appliedSamples.push_back(std::chrono::duration<double, std::milli>(appliedAt - sent).count());
        return std::chrono::duration<double, std::milli>(presented - sent).count();
    };
    // The first update switches from the welcome page to the cart; the rest update it.
    const double firstMs = deliver();
    OffscreenScreen::runFor(500);
    appliedSamples.clear();

    std::vector<double> samples;
    for (auto _ : state) {
        const double ms = deliver();
        if (ms < 0) {
            state.SkipWithError("an update was not presented");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        samples.push_back(ms);
        OffscreenScreen::runFor(kGapMs);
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
    state.counters["applied_p50_ms"] = at(appliedSamples, 0.50);
    state.counters["first_ms"] = firstMs;
    state.counters["lines"] = kCartLines;
    state.SetLabel(p95 <= kBudgetP95Ms ? "p95 within the 25 ms budget" : "p95 OVER the 25 ms budget");
    link.closeSocket();
    qunsetenv("SECOND_DISPLAY_CODE");
}

// One run of a few hundred updates gives the percentiles; repeating it adds only time.
BENCHMARK(BM_FrameToPresented)->Iterations(300)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The display's debug lines ("writing terminal id ...") are not part of the figures.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qInstallMessageHandler(quiet);
    QGuiApplication app(argc, argv);
    Config::setAppFlavor(Flavor::ORBA);
    installAppFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
