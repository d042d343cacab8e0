// The display state's one door for changes, its start-up and clean-up order, its lifecycle
// reaction, and its two reactive values (the weight and the cart).
#include "state/displaystate.h"
#include "state/customerdisplayevent.h"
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

// The price goes into both tempRate and the menu's sale_price, and there is no discount or add-on,
// so a line adds exactly count times price to the total: line(2, 3) adds 6.00. The total sums the
// tests expect rely on this.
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
        // The services are handed over as pointers to fixture members, so successive states share
        // one store, one log and one scheduler. The scheduler is not reset here, and neither is
        // the content of the store.
        state = std::make_unique<DisplayState>(
            DisplayState::Services{&store, &dialogs, &images, &lifecycle, &scheduler});
        // Counts the signals apart from the state's own rebuildCount(), so a test can tell a
        // rebuild that was counted from one that was really signalled. The connection goes with
        // the state, so an earlier state no longer adds to the counter.
        QObject::connect(state.get(), &DisplayState::rebuildRequested, [this] { ++rebuildSignals; });
        rebuildSignals = 0;
        dialogs.open.clear();
        // The log is cleared last, after the assignment above has destroyed the previous state, so
        // nothing logged up to here reaches the next case.
        log.clear();
    }

    // Clears the start-up calls from the log so that a test compares only what it causes itself.
    // Time is not advanced, so the delayed rebuild of initState is still waiting and
    // rebuildCount() is still 0 afterwards.
    void start()
    {
        state->initState();
        log.clear();
    }

    // Declaration order matters from here on: the store takes the folder's path, the recording
    // services take the log, and the state, declared after all of them, is destroyed before the
    // services it points to.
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
    // The stored value is a JSON string that itself holds JSON text, and the size in it is text
    // too. It has to be in the store before initState, which is what reads it.
    store.write("FONT_CONFIG", json::parse(R"("{\"itemName\":\"20\"}")"));

    // Before initState, update must return false without running the callback, so a change that
    // comes too early is dropped, not queued.
    EXPECT_FALSE(state->update([](DisplayChange &) { ADD_FAILURE() << "ran before initState"; }));
    state->initState();

    EXPECT_EQ(log.calls, (Calls{"createImageRepository", "initSocket", "initSystemTray"}));
    // 15 is the fallback passed by the caller; getting 20 shows that the stored size was found.
    EXPECT_EQ(state->fields().fontOverrides.font("itemName", 15), 20) << "loaded during initState";
    EXPECT_EQ(state->rebuildCount(), 0);

    // Checks both sides of the limit: nothing at 4999 ms, the rebuild at 5000 ms. The empty queue
    // at the end shows that it does not repeat.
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
    // Six edits in one callback, some of which mark the totals dirty on their own, must still end
    // in a single signal once the callback has returned.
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

    // An update is not compared with the state before it: an empty change rebuilds too, and so
    // does rebuild(), giving 1 + 1 + 1 = 3.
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
    // After dispose, update refuses as it does before initState: it returns false and leaves the
    // callback unrun.
    EXPECT_FALSE(state->update([&](DisplayChange &) { ran = true; }));
    EXPECT_FALSE(state->rebuild());
    EXPECT_FALSE(ran);

    // The delayed rebuild of initState comes due after the state has gone.
    scheduler.advance(5000);
    EXPECT_EQ(state->rebuildCount(), 0);
    EXPECT_EQ(rebuildSignals, 0);

    // No longer a lifecycle observer, and a second dispose releases nothing twice.
    state->didChangeAppLifecycleState(Qt::ApplicationSuspended);
    // The store had no FONT_CONFIG in this test, so finding none after a suspend shows that the
    // state no longer reacts to it.
    EXPECT_EQ(store.read("FONT_CONFIG"), nullptr);
    state->dispose();
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST_F(DisplayStateTest, suspendedWritesTheFontOverridesOtherStatesNothing)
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
        {Qt::ApplicationHidden, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        // Removed before each case, because the cases share the store: the value written for
        // Suspended would otherwise still be there when Hidden expects none.
        store.remove("FONT_CONFIG");
        state->didChangeAppLifecycleState(c.state);
        const json::value *stored = store.read("FONT_CONFIG");
        if (c.writes) {
            ASSERT_NE(stored, nullptr);
            // The overrides are written as an object with each size as text, so 18 is stored as
            // "18.0".
            EXPECT_EQ(*stored, (json::object{{"itemName", "18.0"}}));
        } else {
            EXPECT_EQ(stored, nullptr);
        }
    }
    // The one rebuild is that of the update which set the font.
    EXPECT_EQ(state->rebuildCount(), 1) << "persisting asks for no rebuild";
}

TEST_F(DisplayStateTest, totalsAreComputedOncePerChangeHoweverOftenRead)
{
    start();
    const auto recomputations = [&] { return state->totalsRecomputations(); };
    // Nine reads over three different getters, so that a cache kept for each getter, or none at
    // all, would show up as more than one recomputation.
    const auto readAll = [&] {
        for (int i = 0; i < 3; ++i) {
            state->getTotalSum();
            state->getTax();
            state->wholeTotal();
        }
    };

    // 2 x 3 + 1 x 4 = 10.00.
    state->update([](DisplayChange &change) { change.appendCart({line(2, 3), line(1, 4)}); });
    EXPECT_EQ(recomputations(), 0) << "nothing is computed until read";
    readAll();
    EXPECT_EQ(recomputations(), 1);
    EXPECT_EQ(state->getTotalSum(), "10.00");

    // Two changes before the next read still cost one recomputation.
    state->update([](DisplayChange &change) { change.fields.amounts.discount = "1.00"; change.markTotalsDirty(); });
    // The first change assigns an amount directly and therefore has to call markTotalsDirty
    // itself; the second relies on the cart calls to mark the totals.
    state->update([](DisplayChange &change) { change.clearCart(); change.appendCart({line(1, 5)}); });
    readAll();
    EXPECT_EQ(recomputations(), 2);
    EXPECT_EQ(state->getTotalSum(), "5.00");
    // getTotalSum is the sum of the lines before the discount, 1 x 5 = 5.00, while wholeTotal
    // takes the discount of 1.00 off and gives 4.
    EXPECT_EQ(state->wholeTotal(), 4.0);

    // A change that does not touch the totals leaves them cached.
    state->update([](DisplayChange &change) { change.fields.paymentMessage = "x"; });
    readAll();
    EXPECT_EQ(recomputations(), 2);
}

TEST_F(DisplayStateTest, everyCartChangeMarksTheTotalsDirty)
{
    start();
    // The cases run in order on one state and build on each other: 1 x 2 + 2 x 3 = 8, plus 1 x 1 =
    // 9, still 9 after an empty append, 0 after the clears, then 4 x 0.5 = 2. Inserting or moving
    // a case changes the sums after it.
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
        // Reading the totals settles them, so that a dirty flag seen later can only come from this
        // case's change. Without the read, the flag left by an earlier change could hide a missing
        // mark.
        state->getTotalSum();
        ASSERT_FALSE(state->totalsDirty());
        bool dirtyInsideTheChange = false;
        state->update([&](DisplayChange &change) {
            c.change(change);
            // Read inside the callback, since a listener to the rebuild signal may read the totals
            // at once and would get stale ones if the mark came later.
            dirtyInsideTheChange = state->totalsDirty();
        });
        EXPECT_TRUE(dirtyInsideTheChange) << "marked before the rebuild is asked for";
        EXPECT_EQ(state->getTotalSum(), c.totalSum);
    }
}

TEST_F(DisplayStateTest, theLinesAChangeTakesOutGoToTheSinkAfterTheRebuildAndItsEffects)
{
    start();
    std::vector<std::string> order;
    std::vector<std::size_t> released;
    QObject::connect(state.get(), &DisplayState::rebuildRequested, [&] { order.push_back("rebuild"); });
    state->releaseOldLinesTo([&](std::vector<TicketObject> &&lines) {
        order.push_back("release");
        released.push_back(lines.size());
        // This check compares sizes only, so each new cart in this test must differ in length from
        // the one it replaces, as 2 to 1, 1 to 3, 3 to 1 and 1 to 0 do. Keep that when adding
        // steps.
        EXPECT_NE(state->cartLines().size(), lines.size()) << "the new cart is in place first";
    });
    state->update([](DisplayChange &c) { c.appendCart({line(1, 2), line(2, 3)}); });
    EXPECT_TRUE(released.empty()) << "nothing was taken out";

    // A new cart in place of the old one: the old lines go once the change is signalled and its
    // effects have run.
    state->update([](DisplayChange &c) {
        c.clearCart();
        c.appendCart({line(4, 0.5)});
        c.ask(effect::Log{"after"});
    });
    EXPECT_EQ(released, (std::vector<std::size_t>{2}));
    // The first rebuild belongs to the filling of the cart, which releases nothing; the second
    // belongs to the replacement, and the release follows it.
    EXPECT_EQ(order, (std::vector<std::string>{"rebuild", "rebuild", "release"}));
    EXPECT_EQ(state->getTotalSum(), "2.00");

    // Through orders updates and a clear from the POS: each cart replaced goes to the sink once.
    const std::string tea = R"({"count":1,"rateOfDiscount":0,"tempRate":2,"menu":{"name":"Tea","sale_price":2,"cost":0},"modifiers":[]})";
    released.clear();
    // The events bring carts of 3, 1 and 0 lines. The cart holds one line beforehand, so the sink
    // gets 1, then 3, then 1: always the length of the cart before, not of the new one.
    for (const std::string &event : {R"({"orders":[)" + tea + "," + tea + "," + tea + "]}", R"({"orders":[)" + tea + "]}",
                                     std::string(R"({"orders":[]})")}) {
        customerDisplayEvent(*state, json::parse(event).as_object());
    }
    EXPECT_EQ(released, (std::vector<std::size_t>{1, 3, 1}));
    EXPECT_TRUE(state->cartLines().empty());
}

// A step of a weight case: a weight from the POS, or something the person at the counter does.
struct Step
{
    // Only Weight steps use the value; the other kinds leave it at 0.
    enum Kind { Weight, OpenPairing, Dismiss } kind;
    double value = 0;
};

// The state must treat the first weight as a change even when it is 0, the number it already
// shows, and later weights only when they differ from the last one. A change closes what is open
// and then opens a weight dialog unless the weight is 0. NaN never equals itself, so a repeated
// NaN closes and reopens the dialog.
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
        // Each case needs a state that has never been given a weight, otherwise the
        // first-assignment rule could be seen in the first case only.
        freshState();
        start();
        for (const Step &step : c.steps) {
            switch (step.kind) {
            case Step::Weight:
                state->update([&](DisplayChange &change) {
                    // The price is set in the same change as the weight, so the dialog opens with
                    // 4.5 and not with a price from before.
                    change.fields.weightPrice = 4.5;
                    change.setWeight(step.value);
                });
                break;
            case Step::OpenPairing:
                dialogs.openPairingDialog("4821");
                break;
            case Step::Dismiss:
                // Empties the host's list directly, as a person closing the dialog would, so no
                // closeTopmost appears in the log and the state is not told.
                dialogs.open.clear();
                break;
            }
        }
        EXPECT_EQ(log.calls, c.calls);
    }
}

// Services that write down what the state holds at the moment an effect reaches them.
class SnapshotServices : public DialogHost, public ImageLoader
{
public:
    SnapshotServices(CallLog &log, const SettingsStore &store) : m_log(log), m_store(store) {}
    // Set after construction, because the state needs the services first and the services then
    // need the state. It must be set before any effect runs, since seen() dereferences it.
    const DisplayState *state = nullptr;

    // Reporting no open dialog, with a closeTopmost that does nothing, keeps closings out of the
    // log: only opened dialogs and image loads are recorded.
    bool isDialogOpen() const override { return false; }
    void closeTopmost() override {}
    void openWeightDialog(double weight, double price) override
    {
        m_log.add("openWeightDialog " + std::to_string(weight) + " " + std::to_string(price) + " " + seen());
    }
    void openPairingDialog(const std::string &code) override { m_log.add("openPairingDialog " + code + " " + seen()); }
    void getImages(bool force) override { m_log.add(std::string(force ? "getImages force " : "getImages ") + seen()); }

private:
    // Shows the store id twice, from the state's fields and from RES_ID in the settings, as the
    // two can differ: after pairing they are 7 and 42. std::to_string writes six decimals, hence
    // 1.500000 in the expected calls.
    std::string seen() const
    {
        const DisplayFields &f = state->fields();
        return "| weight " + std::to_string(state->currentWeight()) + " store " + f.currentStoreId + " RES_ID "
               + m_store.readText("RES_ID").value_or("-") + " payment " + (f.showPaymentScreen ? "on" : "off")
               + " discount " + f.amounts.discount + " message " + f.paymentMessage + " lines "
               + std::to_string(state->cartLines().size());
    }
    CallLog &m_log;
    const SettingsStore &m_store;
};

// An effect runs after its whole change is stored and signalled, so it sees the updated state:
// the image load of a new store sees the cart, its amounts and the payment screen left, not the
// half-made state between them.
TEST(DisplayStateEffects, runAfterTheChangeIsStoredAndSignalled)
{
    const std::string tea = R"({"id":"a","count":1,"rateOfDiscount":0,"tempRate":2,"menu":{"name":"Tea","sale_price":2,"cost":0},"modifiers":[],"store_id":42})";
    QTemporaryDir folder;
    SettingsStore store(folder.path());
    ASSERT_TRUE(store.load());
    CallLog log;
    SnapshotServices services(log, store);
    ManualScheduler scheduler;
    // One object serves as both dialog host and image loader, so their calls land in a single log
    // in the order they happen.
    DisplayState state({&store, &services, &services, nullptr, &scheduler});
    services.state = &state;
    // The signal goes into the same log as the effects, which is what makes "rebuild first, effect
    // second" checkable.
    QObject::connect(&state, &DisplayState::rebuildRequested, [&] { log.add("rebuild"); });
    state.initState();

    // The steps share one state, so each snapshot also shows what earlier steps left. The orders
    // update turns off the payment screen that Processing put on, and the discount "1" is already
    // 1.00 when the images load; the alert turns the screen on again, as the last step sees.
    const struct
    {
        std::string event;
        Calls calls;
    } steps[] = {
        {R"({"status":"Processing","message":"Insert card","type":"Card"})", {"rebuild"}},
        {R"({"orders":[)" + tea + R"(],"discount":"1"})",
         {"rebuild", "getImages | weight 0.000000 store 42 RES_ID 42 payment off discount 1.00 message  lines 1"}},
        {R"({"Weight":1.5,"price":3})",
         {"rebuild", "openWeightDialog 1.500000 3.000000 | weight 1.500000 store 42 RES_ID 42 payment off discount 1.00 message  lines 1"}},
        {R"({"alert":"Paper low"})", {"rebuild"}},
        {R"({"image_added":true})",
         {"rebuild", "getImages force | weight 1.500000 store 42 RES_ID 42 payment on discount 1.00 message  lines 1"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.event);
        log.clear();
        customerDisplayEvent(state, json::parse(step.event).as_object());
        EXPECT_EQ(log.calls, step.calls);
    }

    // Pairing goes through the same door: the dialog opens on the settled code and store.
    log.clear();
    // One change asks for two effects, the dialog and then the images, after a single rebuild.
    // Both see store 7, while RES_ID keeps the 42 from the orders update.
    state.pairingSettled("4821", "7");
    EXPECT_EQ(log.calls, (Calls{"rebuild", "openPairingDialog 4821 | weight 1.500000 store 7 RES_ID 42 payment on discount 1.00 message  lines 1",
                                "getImages | weight 1.500000 store 7 RES_ID 42 payment on discount 1.00 message  lines 1"}));
    EXPECT_EQ(store.readText("KEY"), "4821");
}

} // namespace
