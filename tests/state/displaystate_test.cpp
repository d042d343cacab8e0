// The display state's one door for changes, its start-up and clean-up order, its lifecycle
// reaction, and its two reactive values (the weight and the cart).
#include "state/displaystate.h"
#include "base/settingsstore.h"
#include "support/fakes.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

using Calls = std::vector<std::string>;

TicketObject line(double count, double price)
{
    json::object object;
    object["count"] = count;
    object["rateOfDiscount"] = 0;
    object["tempRate"] = price;
    object["menu"] = json::object{{"name", "Tea"}, {"sale_price", price}, {"cost", 0}};
    object["modifiers"] = json::array{};
    return TicketObject::fromJson(object);
}

// A state with recording services over a settings store in a temporary folder; initState is
// left to the test.
class DisplayStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(store.load());
        freshState();
    }

    // A new state over the same services, with no dialog open and nothing recorded.
    void freshState()
    {
        state = std::make_unique<DisplayState>(
            DisplayState::Services{&store, &dialogs, &images, &lifecycle, &scheduler});
        QObject::connect(state.get(), &DisplayState::rebuildRequested, [this] { ++rebuildSignals; });
        rebuildSignals = 0;
        dialogs.open.clear();
        log.clear();
    }

    void start()
    {
        state->initState();
        log.clear();
    }

    QTemporaryDir folder;
    SettingsStore store{folder.path()};
    CallLog log;
    RecordingDialogHost dialogs{log};
    RecordingImageLoader images{log};
    RecordingLifecycle lifecycle{log};
    ManualScheduler scheduler;
    std::unique_ptr<DisplayState> state;
    int rebuildSignals = 0;
};

TEST_F(DisplayStateTest, initStateStartsServicesInOrderAndRebuildsFiveSecondsLater)
{
    store.write("FONT_CONFIG", json::parse(R"("{\"itemName\":\"20\"}")"));

    EXPECT_FALSE(state->update([](DisplayChange &) { ADD_FAILURE() << "ran before initState"; }));
    state->initState();

    EXPECT_EQ(log.calls, (Calls{"createImageRepository", "initSocket", "initSystemTray"}));
    EXPECT_EQ(state->fields().fontOverrides.font("itemName", 15), 20) << "loaded during initState";
    EXPECT_EQ(state->rebuildCount(), 0);

    scheduler.advance(4999);
    EXPECT_EQ(state->rebuildCount(), 0);
    scheduler.advance(1);
    EXPECT_EQ(state->rebuildCount(), 1);
    EXPECT_EQ(rebuildSignals, 1);
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(DisplayStateTest, everyUpdateIsExactlyOneRebuild)
{
    start();
    int runs = 0;
    EXPECT_TRUE(state->update([&](DisplayChange &change) {
        ++runs;
        change.fields.paymentMessage = "Thank you";
        change.fields.showPaymentScreen = true;
        change.clearCart();
        change.appendCart({line(1, 2)});
        change.setWeight(1.5);
        change.markTotalsDirty();
    }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(state->rebuildCount(), 1);
    EXPECT_EQ(rebuildSignals, 1);
    EXPECT_EQ(state->fields().paymentMessage, "Thank you");

    EXPECT_TRUE(state->update([](DisplayChange &) {}));
    EXPECT_TRUE(state->rebuild());
    EXPECT_EQ(state->rebuildCount(), 3);
    EXPECT_EQ(rebuildSignals, 3);
}

TEST_F(DisplayStateTest, disposeReleasesInOrderAndNothingRebuildsAfterwards)
{
    start();
    state->dispose();
    EXPECT_EQ(log.calls, (Calls{"cancelImageRetry", "closeHttpClient", "closeSocket"}));
    EXPECT_FALSE(state->attached());

    bool ran = false;
    EXPECT_FALSE(state->update([&](DisplayChange &) { ran = true; }));
    EXPECT_FALSE(state->rebuild());
    EXPECT_FALSE(ran);

    // The delayed rebuild of initState comes due after the state has gone.
    scheduler.advance(5000);
    EXPECT_EQ(state->rebuildCount(), 0);
    EXPECT_EQ(rebuildSignals, 0);

    // No longer a lifecycle observer, and a second dispose releases nothing twice.
    state->didChangeAppLifecycleState(Qt::ApplicationSuspended);
    EXPECT_EQ(store.read("FONT_CONFIG"), nullptr);
    state->dispose();
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST_F(DisplayStateTest, suspendedOrHiddenWritesTheFontOverridesOtherStatesNothing)
{
    start();
    state->update([](DisplayChange &change) { change.fields.fontOverrides.set("itemName", 18); });
    const struct
    {
        Qt::ApplicationState state;
        bool writes;
    } cases[] = {
        {Qt::ApplicationActive, false},
        {Qt::ApplicationInactive, false},
        {Qt::ApplicationSuspended, true},
        {Qt::ApplicationHidden, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        store.remove("FONT_CONFIG");
        state->didChangeAppLifecycleState(c.state);
        const json::value *stored = store.read("FONT_CONFIG");
        if (c.writes) {
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(*stored, (json::object{{"itemName", "18.0"}}));
        } else {
            EXPECT_EQ(stored, nullptr);
        }
    }
    EXPECT_EQ(state->rebuildCount(), 1) << "persisting asks for no rebuild";
}

TEST_F(DisplayStateTest, totalsAreComputedOncePerChangeHoweverOftenRead)
{
    start();
    const auto recomputations = [&] { return state->totals().recomputations(); };
    const auto readAll = [&] {
        for (int i = 0; i < 3; ++i) {
            state->getTotalSum();
            state->getTax();
            state->wholeTotal();
        }
    };

    state->update([](DisplayChange &change) { change.appendCart({line(2, 3), line(1, 4)}); });
    EXPECT_EQ(recomputations(), 0) << "nothing is computed until read";
    readAll();
    EXPECT_EQ(recomputations(), 1);
    EXPECT_EQ(state->getTotalSum(), "10.00");

    // Two changes before the next read still cost one recomputation.
    state->update([](DisplayChange &change) { change.fields.amounts.discount = "1.00"; change.markTotalsDirty(); });
    state->update([](DisplayChange &change) { change.clearCart(); change.appendCart({line(1, 5)}); });
    readAll();
    EXPECT_EQ(recomputations(), 2);
    EXPECT_EQ(state->getTotalSum(), "5.00");
    EXPECT_EQ(state->wholeTotal(), 4.0);

    // A change that does not touch the totals leaves them cached.
    state->update([](DisplayChange &change) { change.fields.paymentMessage = "x"; });
    readAll();
    EXPECT_EQ(recomputations(), 2);
}

TEST_F(DisplayStateTest, everyCartChangeMarksTheTotalsDirty)
{
    start();
    const struct
    {
        const char *name;
        std::function<void(DisplayChange &)> change;
        const char *totalSum;
    } cases[] = {
        {"fill", [](DisplayChange &c) { c.appendCart({line(1, 2), line(2, 3)}); }, "8.00"},
        {"append to a filled cart", [](DisplayChange &c) { c.appendCart({line(1, 1)}); }, "9.00"},
        {"append nothing", [](DisplayChange &c) { c.appendCart({}); }, "9.00"},
        {"clear", [](DisplayChange &c) { c.clearCart(); }, "0.00"},
        {"clear an empty cart", [](DisplayChange &c) { c.clearCart(); }, "0.00"},
        {"refill", [](DisplayChange &c) { c.clearCart(); c.appendCart({line(4, 0.5)}); }, "2.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state->getTotalSum();
        ASSERT_FALSE(state->totalsDirty());
        bool dirtyInsideTheChange = false;
        state->update([&](DisplayChange &change) {
            c.change(change);
            dirtyInsideTheChange = state->totalsDirty();
        });
        EXPECT_TRUE(dirtyInsideTheChange) << "marked before the rebuild is asked for";
        EXPECT_EQ(state->getTotalSum(), c.totalSum);
    }
}

// A step of a weight case: a weight from the POS, or something the person at the counter does.
struct Step
{
    enum Kind { Weight, OpenPairing, Dismiss } kind;
    double value = 0;
};

TEST_F(DisplayStateTest, weightNotifiesOnFirstAssignmentAndOnChange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char *name;
        std::vector<Step> steps;
        Calls calls;
    } cases[] = {
        {"first weight 0 closes the pairing dialog and opens nothing",
         {{Step::OpenPairing}, {Step::Weight, 0}},
         {"openPairingDialog 4821", "closeTopmost pairing"}},
        {"0 after 0 does nothing",
         {{Step::Weight, 0}, {Step::OpenPairing}, {Step::Weight, 0}},
         {"openPairingDialog 4821"}},
        {"the same weight twice opens one dialog",
         {{Step::Weight, 1.25}, {Step::Weight, 1.25}},
         {"openWeightDialog 1.25 4.5"}},
        {"a dismissed dialog stays closed when the same weight comes again",
         {{Step::Weight, 1.25}, {Step::Dismiss}, {Step::Weight, 1.25}},
         {"openWeightDialog 1.25 4.5"}},
        {"a new weight replaces the dialog",
         {{Step::Weight, 1.25}, {Step::Weight, 2}},
         {"openWeightDialog 1.25 4.5", "closeTopmost weight", "openWeightDialog 2 4.5"}},
        {"0 closes every dialog, topmost first",
         {{Step::OpenPairing}, {Step::Weight, 1.25}, {Step::Weight, 0}},
         {"openPairingDialog 4821", "closeTopmost pairing", "openWeightDialog 1.25 4.5", "closeTopmost weight"}},
        {"NaN is not 0 and differs even from itself",
         {{Step::Weight, nan}, {Step::Weight, nan}},
         {"openWeightDialog nan 4.5", "closeTopmost weight", "openWeightDialog nan 4.5"}},
        {"a weight after NaN is a change",
         {{Step::Weight, nan}, {Step::Weight, 0}},
         {"openWeightDialog nan 4.5", "closeTopmost weight"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        start();
        for (const Step &step : c.steps) {
            switch (step.kind) {
            case Step::Weight:
                state->update([&](DisplayChange &change) {
                    change.fields.weightPrice = 4.5;
                    change.setWeight(step.value);
                });
                break;
            case Step::OpenPairing:
                dialogs.openPairingDialog("4821");
                break;
            case Step::Dismiss:
                dialogs.open.clear();
                break;
            }
        }
        EXPECT_EQ(log.calls, c.calls);
    }
}

} // namespace
