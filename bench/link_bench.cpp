// The channel's share of latency: from the moment a POS event is published to the reference relay
// over HTTP on loopback until the display state has applied it, and from the start of pairing
// until the display is subscribed. The relay runs on its own thread, as it would in its own
// process; the display runs on the main thread with real time.

#include "state/displaystate.h"
#include "base/settingsstore.h"
#include "base/textform.h"
#include "app/displaywiring.h"
#include "link/pairing.h"
#include "relay/relayserver.h"
#include "relaythread.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace json = boost::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCartLines = 20;
// Names the channel in three places that must agree: the environment variable set before the link
// is made, the path of each POST and the relay's subscriber count.
constexpr const char *kCode = "5150";

class NoDialogs : public DialogHost
{
public:
    bool isDialogOpen() const override { return false; }
    void closeTopmost() override {}
    void openWeightDialog(double, double) override {}
    void openPairingDialog(const std::string &) override {}
};

class NoImages : public ImageLoader
{
public:
    void getImages(bool) override {}
};

// Only the id depends on `event`, so successive updates ask for nearly the same work. Modifiers
// run from none to two: index 5 has 5 % 3 = 2.
json::object cartLine(int index, int event)
{
    static const char *const names[] = {"Flat White", "Classic Burger", "Fries", "Garden Salad", "Lemonade"};
    json::object menu{{"id", 100 + index},
                      {"category_id", 3},
                      {"user_id", 512},
                      {"name", names[index % 5]},
                      {"description", "Made to order"},
                      {"sale_price", 4.5 + index},
                      {"photo", "https://cdn.example.com/menu/512/item.jpg"},
                      {"vat_id", "GST15"},
                      {"discountable", 1},
                      {"cost", 1.1}};
    json::array modifiers;
    for (int m = 0; m < index % 3; ++m)
        modifiers.push_back(json::object{{"id", 7 + m}, {"quantity", 1}, {"name", "Extra"}, {"price", 0.8}, {"free_count", 0}});
    return json::object{{"id", "ev" + std::to_string(event) + "-" + std::to_string(index)},
                        {"count", 1 + index % 2},
                        {"voidItem", 0},
                        {"kitchenNote", index % 4 == 0 ? json::value("extra hot") : json::value()},
                        {"notePrice", 0},
                        {"rateOfDiscount", index % 5 == 0 ? 10 : 0},
                        {"tempRate", 4.5 + index},
                        {"menu", std::move(menu)},
                        {"size", json::array{json::object{{"id", 2}, {"size_name", "Regular"}, {"price", 0}}}},
                        {"paidcount", 0},
                        {"modifiers", std::move(modifiers)},
                        {"combo_name", nullptr},
                        {"combo_batch_id", nullptr},
                        {"store_id", 512},
                        {"promoId", nullptr},
                        {"promo_name", nullptr}};
}

// An orders update whose first line's id names the event, so its arrival can be recognised.
QByteArray ordersUpdate(int event)
{
    json::array orders;
    for (int i = 0; i < kCartLines; ++i)
        orders.push_back(cartLine(i, event));
    json::object update{{"orders", std::move(orders)}, {"discount", "1.00"}, {"surcharge", "0.00"}, {"gratuity", "0.00"}};
    return QByteArray::fromStdString(textform::textForm(update));
}

QByteArray httpPost(quint16 port, const QByteArray &body)
{
    // The length counts the bytes of the body alone, and the empty line before the body ends the
    // headers.
    return "POST /channels/" + QByteArray(kCode) + "/events HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// Runs the event loop until `done` or the time is up.
template <typename Done>
bool runUntil(Done done, int timeoutMs = 5000)
{
    // The condition is tested before the clock, so one already met returns true without processing
    // an event. The limit is checked between passes of the loop, so a slow handler can overrun it.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A display state over a real settings store in a temporary folder.
struct Display
{
    Display()
        : settings(dir.path())
        , state(DisplayState::Services{&settings, &dialogs, &images, nullptr, &scheduler})
    {
        settings.load();
        state.initState();
    }
    // Declaration order matters: the settings take their path from the folder, and the state takes
    // pointers to the four objects between. On destruction the state goes first and the folder
    // last, after the store that uses it.
    QTemporaryDir dir;
    SettingsStore settings;
    NoDialogs dialogs;
    NoImages images;
    QtScheduler scheduler;
    DisplayState state;
};

void report(benchmark::State &state, std::vector<double> samples)
{
    // Takes the value at position q times the count: 1000 samples put p50 at index 500. At least
    // one sample is required, as size() - 1 and back() have no meaning without one; both callers
    // get here only after their loop has run through.
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size())))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p95_us"] = at(0.95);
    state.counters["max_us"] = samples.back();
}

// Times each event from just before its connection is opened to the rebuild request that finds its
// first line in the state. Relay, link and display are set up once, and an event is published only
// after the one before it was applied.
void BM_PublishToApplied(benchmark::State &state)
{
    RelayThread relayThread;
    if (!relayThread.listening) {
        state.SkipWithError("the relay cannot listen");
        return;
    }
    const quint16 httpPort = relayThread.relay->httpPort();
    qputenv("SECOND_DISPLAY_CODE", kCode);
    Display display;
    LinkService link(displayPorts(display.state), relayThread.relay->appUrl(), display.scheduler);
    link.initSocket();
    // Both sides must be ready, the relay counting the subscriber and the state reporting the
    // connection. An event published earlier could pass before the display was listening.
    if (!runUntil([&] { return relayThread.relay->subscriberCount(QString::fromLatin1(kCode)) == 1
                             && display.state.fields().connectionStatus == "connected"; })) {
        state.SkipWithError("the display did not subscribe");
        return;
    }

    std::vector<double> samples;
    samples.reserve(std::size_t(state.max_iterations));
    int event = 0;
    std::string awaited;
    Clock::time_point applied;
    // A rebuild can be requested for other changes, so the id decides. The slot runs on this
    // thread, inside the event processing of runUntil, so `applied` and `awaited` need no lock.
    QObject::connect(&display.state, &DisplayState::rebuildRequested, &display.state, [&] {
        const auto &lines = display.state.cartLines();
        if (!lines.empty() && lines.front().id == awaited)
            applied = Clock::now();
    });
    for (auto _ : state) {
        // The request is built, the awaited id set and the old time cleared before the clock
        // starts. A default time_point means not yet applied.
        const QByteArray request = httpPost(httpPort, ordersUpdate(++event));
        awaited = "ev" + std::to_string(event) + "-0";
        applied = {};
        auto *publisher = new QTcpSocket;
        const Clock::time_point published = Clock::now();
        // connectToHost returns before the connection stands; the socket holds the request and
        // sends it once connected, so opening the connection is part of the time.
        publisher->connectToHost(QHostAddress::LocalHost, httpPort);
        publisher->write(request);
        if (!runUntil([&] { return applied != Clock::time_point{}; })) {
            state.SkipWithError("an event did not arrive");
            delete publisher;
            return;
        }
        const double us = std::chrono::duration<double, std::micro>(applied - published).count();
        // SetIterationTime wants seconds: 250 µs is passed as 0.00025.
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
        QObject::connect(publisher, &QTcpSocket::disconnected, publisher, &QObject::deleteLater);
        publisher->disconnectFromHost();
    }
    report(state, std::move(samples));
    state.counters["lines"] = kCartLines;
    // Counts the body only, for the last event. The ids grow with the event number: over 20 lines,
    // event 1000 is 60 bytes longer than event 1.
    state.counters["bytes"] = double(ordersUpdate(event).size());
    link.closeSocket();
    qunsetenv("SECOND_DISPLAY_CODE");
}

void BM_PairingToSubscribed(benchmark::State &state)
{
    RelayThread relayThread;
    if (!relayThread.listening) {
        state.SkipWithError("the relay cannot listen");
        return;
    }
    // Written on the relay's thread and read on this one, hence atomic; 0 means not subscribed
    // yet. Both threads read the same steady_clock, so the count can be set against `start`.
    std::atomic<qint64> subscribedNs{0};
    // Taken on the relay's thread the moment it accepts the subscription.
    QObject::connect(relayThread.relay, &RelayServer::subscribed, relayThread.relay, [&] {
        subscribedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }, Qt::DirectConnection);
    qputenv("SECOND_DISPLAY_CODE", kCode);
    std::vector<double> samples;
    Display display;
    for (auto _ : state) {
        // Without this the time of the previous pass would end the wait at once.
        subscribedNs = 0;
        const Clock::time_point start = Clock::now();
        auto link = std::make_unique<LinkService>(displayPorts(display.state), relayThread.relay->appUrl(), display.scheduler);
        link->initSocket();
        if (!runUntil([&] { return subscribedNs != 0; })) {
            state.SkipWithError("the display did not subscribe");
            return;
        }
        const double us = double(subscribedNs - std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()) / 1e3;
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
        // Closing comes after the sample is taken, so it is not in the figure. The result of the
        // wait below is ignored: if a client is still counted after a second, the next pass starts
        // anyway.
        link->closeSocket();
        link.reset();
        // Let the closing handshakes finish before the next start.
        runUntil([&] { return relayThread.relay->clientCount() == 0; }, 1000);
    }
    report(state, std::move(samples));
    qunsetenv("SECOND_DISPLAY_CODE");
}

// The fixed counts spare the library's trial runs with growing counts, each of which would set up
// a relay again. With manual time the reported time rests on SetIterationTime, which leaves out
// building the requests and closing the links.
BENCHMARK(BM_PublishToApplied)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairingToSubscribed)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The display's debug lines ("writing terminal id ...") are not part of the figures.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings and worse still go out, on stderr, apart from the table on stdout.
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
