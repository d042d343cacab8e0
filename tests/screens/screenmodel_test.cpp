/*
 * Drives the models behind the QML screens without a window and checks both their values and the
 * signals that announce them. Dialog tests work on a DialogStack alone; screen tests send an event
 * or a state update through the display state, let the event loop run the pending recompute and
 * then read the ScreenModel. Changes are gathered until the turn ends, so a property read before
 * settle() or flush() may still be the old one. The tile rows, shadow images and shared style maps
 * are tested on their own.
 */
#include "screens/dialogstack.h"
#include "screens/qmlvalues.h"
#include "screens/screenmodel.h"
#include "screens/shadowimage.h"

#include "base/config.h"
#include "state/displaystate.h"
#include "base/settingsstore.h"
#include "state/customerdisplayevent.h"
#include "support/fakes.h"
#include "support/screenfixture.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace json = boost::json;

namespace {

// Keeps each copied text in order, so a test can check what was copied and how often.
class RecordingClipboard : public ClipboardSink
{
public:
    QStringList texts;
    void setText(const QString &text) override { texts.append(text); }
};

// Dialogs are listed bottom to top, so index 0 is the one opened first. The index must be within
// the stack; an entry without a kind gives an empty string.
QString kindAt(const DialogStack &stack, int index)
{
    return stack.dialogs().at(index).toMap().value(QStringLiteral("kind")).toString();
}

// A missing key, or a value that is not a map, ends as an empty string, so the caller's comparison
// with the expected text fails and not the helper.
QString textOf(const QVariantMap &entry, const char *key)
{
    return entry.value(QLatin1String(key)).toMap().value(QStringLiteral("text")).toString();
}

// The stack changes at once; QML hears of it once per turn of the event loop, and only when the
// turn changed it.
TEST(DialogStackTest, opensOnTopAndClosesFromTheTop)
{
    // The flavour is process-wide; the reset at the end keeps it from reaching tests that run
    // later.
    Config::setAppFlavor(Flavor::ORBA);
    RecordingClipboard clipboard;
    DialogStack stack(&clipboard);
    QSignalSpy changes(&stack, &DialogStack::dialogsChanged);
    // Delivers only what was posted to the stack itself, which is where the announcement waits for
    // the end of the turn.
    const auto turn = [&stack] { QCoreApplication::sendPostedEvents(&stack); };

    EXPECT_FALSE(stack.isDialogOpen());
    stack.closeTopmost();
    stack.dismissTop();
    turn();
    EXPECT_EQ(changes.count(), 0) << "closing with nothing open changes nothing";

    stack.openPairingDialog("4711");
    stack.openWeightDialog(1.25, 12.5);
    stack.openDeviceInfoDialog("4711", std::nullopt);
    ASSERT_EQ(stack.count(), 3);
    EXPECT_TRUE(stack.isDialogOpen());
    EXPECT_EQ(kindAt(stack, 0), "pairing");
    EXPECT_EQ(kindAt(stack, 1), "weight");
    EXPECT_EQ(stack.topKind(), "deviceInfo");
    EXPECT_EQ(changes.count(), 0) << "told at the end of the turn";
    turn();
    EXPECT_EQ(changes.count(), 1) << "three opens in one turn, one change";

    // The two closes fall in separate turns and are announced separately, which with the opening
    // turn makes 1 + 1 + 1 = 3.
    stack.dismissTop();
    EXPECT_EQ(stack.topKind(), "weight");
    turn();
    stack.closeTopmost();
    EXPECT_EQ(stack.topKind(), "pairing");
    turn();
    EXPECT_EQ(changes.count(), 3);

    // Weight after weight in one turn: each closes what is open and opens its own.
    for (int i = 1; i <= 50; ++i) {
        // The first pass also closes the pairing dialog still open from above, so a single dialog
        // remains. Fifty replacements give one announcement, made from the last weight.
        while (stack.isDialogOpen())
            stack.closeTopmost();
        stack.openWeightDialog(i, 0);
    }
    turn();
    EXPECT_EQ(changes.count(), 4);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(textOf(stack.dialogs().constFirst().toMap(), "weight"), "50.000");

    // Opened and closed again within a turn: nothing for QML to redraw.
    stack.openPairingDialog("4711");
    // The count stays at 4 because what matters is whether the stack differs from the one last
    // announced, not how many operations were made.
    stack.closeTopmost();
    turn();
    EXPECT_EQ(changes.count(), 4);
    stack.closeTopmost();
    EXPECT_FALSE(stack.isDialogOpen());
    // flush() announces the close at once, and the turn after it finds nothing left to tell.
    stack.flush();
    EXPECT_EQ(changes.count(), 5) << "flushed before the turn ends";
    turn();
    EXPECT_EQ(changes.count(), 5);
    Config::resetForTests();
}

// The dialog layer's model follows each announced stack with the fewest row changes, so that
// the views of the dialogs that stay are kept.
TEST(DialogStackTest, theListModelChangesOnlyTheRowsThatChanged)
{
    Config::setAppFlavor(Flavor::ORBA);
    using Steps = std::function<void(DialogStack &)>;
    const auto closeAll = [](DialogStack &stack) {
        while (stack.isDialogOpen())
            stack.closeTopmost();
    };
    const auto fee = [](DialogStack &stack) { stack.openFeeInfoDialog(QStringLiteral("Fee"), QStringLiteral("Why")); };
    // Each case builds a stack with `before` and announces it, then makes its changes in one turn.
    // `rows` holds the signals expected for that turn, in order and joined by spaces.
    struct Case
    {
        const char *what;
        Steps before;
        Steps turn;
        const char *rows; // the model's signals in that turn
    };
    // A row whose kind stays is changed in place and keeps its view. Where kinds differ, rows are
    // removed and inserted: pairing, weight, fee turning into pairing, fee, weight keeps row 0 and
    // replaces rows 1 to 2.
    const std::vector<Case> cases = {
        {"a new weight", [](DialogStack &s) { s.openWeightDialog(1.25, 12.5); },
         [&](DialogStack &s) { closeAll(s); s.openWeightDialog(1.3, 12.5); }, "changed 0"},
        {"the same weight again", [](DialogStack &s) { s.openWeightDialog(1.25, 12.5); },
         [&](DialogStack &s) { closeAll(s); s.openWeightDialog(1.25, 12.5); }, ""},
        {"a dialog over another", [](DialogStack &s) { s.openPairingDialog("4711"); }, fee, "inserted 1-1"},
        {"the top one closed", [&](DialogStack &s) { s.openPairingDialog("4711"); fee(s); },
         [](DialogStack &s) { s.dismissTop(); }, "removed 1-1"},
        {"another kind in its place", [](DialogStack &s) { s.openPairingDialog("4711"); },
         [&](DialogStack &s) { closeAll(s); s.openWeightDialog(2, 0); }, "removed 0-0 inserted 0-0"},
        {"all closed, the lower reopened as it was, a new weight on top",
         [](DialogStack &s) { s.openPairingDialog("4711"); s.openWeightDialog(1, 0); },
         [&](DialogStack &s) { closeAll(s); s.openPairingDialog("4711"); s.openWeightDialog(2, 0); }, "changed 1"},
        {"two kinds changed above a kept one",
         [&](DialogStack &s) { s.openPairingDialog("4711"); s.openWeightDialog(1, 0); fee(s); },
         [&](DialogStack &s) { s.closeTopmost(); s.closeTopmost(); fee(s); s.openWeightDialog(1, 0); },
         "removed 1-2 inserted 1-2"},
    };
    for (const Case &c : cases) {
        // No clipboard, as nothing is copied here.
        DialogStack stack(nullptr);
        c.before(stack);
        // Announces the starting stack before anything listens, so that only the turn under test
        // is recorded.
        stack.flush();
        // Fatal mode ends the run as soon as the model breaks the rules of QAbstractItemModel, for
        // example when its row count does not fit the inserts and removes it signalled.
        QAbstractItemModelTester tester(stack.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QStringList rows;
        QAbstractItemModel *model = stack.model();
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                         [&](const QModelIndex &from, const QModelIndex &to) {
                             rows << QStringLiteral("changed %1").arg(from.row());
                             EXPECT_EQ(from.row(), to.row()) << c.what;
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [&](const QModelIndex &, int first, int last) {
            rows << QStringLiteral("removed %1-%2").arg(first).arg(last);
        });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&](const QModelIndex &, int first, int last) {
            rows << QStringLiteral("inserted %1-%2").arg(first).arg(last);
        });
        c.turn(stack);
        stack.flush();
        EXPECT_EQ(rows.join(QLatin1Char(' ')), QString::fromLatin1(c.rows)) << c.what;

        // The rows are the stack, bottom to top.
        ASSERT_EQ(model->rowCount(), stack.count()) << c.what;
        // Role numbers are looked up by name, as QML does, so the test does not depend on their
        // values.
        const QHash<int, QByteArray> roles = model->roleNames();
        for (int row = 0; row < stack.count(); ++row) {
            const QModelIndex at = model->index(row, 0);
            EXPECT_EQ(at.data(roles.key("dialog")), stack.dialogs().at(row)) << c.what << " row " << row;
            EXPECT_EQ(at.data(roles.key("kind")).toString(), kindAt(stack, row)) << c.what << " row " << row;
        }
    }
    Config::resetForTests();
}

TEST(DialogStackTest, entriesCarryTheirReadyTexts)
{
    // Chosen for its currency: the price below is expected with the rupee sign.
    Config::setAppFlavor(Flavor::TARNWOOD);
    RecordingClipboard clipboard;
    DialogStack stack(&clipboard);

    stack.openWeightDialog(1.25, 12.5);
    QVariantMap weight = stack.dialogs().constLast().toMap();
    EXPECT_EQ(textOf(weight, "weight"), "1.250");
    EXPECT_EQ(textOf(weight, "unit"), "kg");
    EXPECT_TRUE(weight.value("showPrice").toBool());
    EXPECT_EQ(textOf(weight, "price"), QString::fromUtf8("\u20B9" "12.50"));
    EXPECT_EQ(weight.value("weight").toMap().value("size").toDouble(), 150);
    // Colours are written as #AARRGGBB, so the leading FF means opaque.
    EXPECT_EQ(weight.value("weight").toMap().value("color").toString(), "#FF1C1A17");

    // A price of 0 hides the price, and the dialog shows the weight alone.
    stack.openWeightDialog(0.3, 0);
    EXPECT_FALSE(stack.dialogs().constLast().toMap().value("showPrice").toBool());

    stack.openPairingDialog("123");
    const QVariantMap pairing = stack.dialogs().constLast().toMap();
    EXPECT_EQ(textOf(pairing, "caption"), "PAIRING CODE");
    EXPECT_EQ(textOf(pairing, "code"), "123");

    stack.openDeviceInfoDialog("987654", std::string("wss://10.0.0.2"));
    QVariantMap info = stack.dialogs().constLast().toMap();
    EXPECT_EQ(textOf(info, "displayId"), "987654");
    EXPECT_EQ(textOf(info, "address"), "wss://10.0.0.2");
    EXPECT_FALSE(info.value("showHint").toBool());

    // The text to copy is the display id, not the address. The four dialogs still open are the two
    // weights, the pairing code and this one.
    stack.copyToClipboard(info.value("copyText").toString());
    EXPECT_EQ(clipboard.texts, QStringList{"987654"});
    EXPECT_EQ(stack.count(), 4) << "copying leaves the dialog open";
    Config::resetForTests();
}

// A started display state with recording services, and the screen model over it.
class ScreenModelTest : public DisplayStateTest
{
protected:
    // The base fixture goes first, because the model is built on the state, dialogs and scheduler
    // it provides.
    void SetUp() override
    {
        DisplayStateTest::SetUp();
        model = std::make_unique<ScreenModel>(*state, dialogs, nullptr, scheduler);
    }
    void TearDown() override
    {
        // The model works on the fixture's state and dialogs, so it has to be gone before they are
        // torn down.
        model.reset();
        DisplayStateTest::TearDown();
    }

    // The model recomputes once per turn of the event loop: every change ends with one.
    static void settle() { QCoreApplication::processEvents(); }
    void event(const char *text)
    {
        apply(text);
        settle();
    }

    std::unique_ptr<ScreenModel> model;
};

// 2 × 4.50 = 9.00 and 12.00 make 21.00. Ten percent off the burger is 1.20 and the order's
// discount is 2.00, which leaves the 17.80 expected in the tests; tax adds nothing on top.
constexpr const char *kTwoLines =
    R"({"orders":[{"id":"a","count":2,"voidItem":0,"rateOfDiscount":0,"tempRate":4.5,"menu":{"name":"Flat White","sale_price":4.5,"cost":1},"modifiers":[]},)"
    R"({"id":"b","count":1,"voidItem":0,"rateOfDiscount":10,"tempRate":12,"menu":{"name":"Classic Burger","sale_price":12,"cost":4},"modifiers":[]}],"discount":"2"})";

TEST_F(ScreenModelTest, recomputesOnEveryRebuild)
{
    QSignalSpy changed(model.get(), &ScreenModel::rebuildCountChanged);
    EXPECT_EQ(model->mode(), "welcome");
    EXPECT_TRUE(model->bannerVisible());
    EXPECT_EQ(model->bannerText().value("text").toString(), QString::fromUtf8("Connecting\u2026"));

    event(kTwoLines);
    // A lower bound only; how several requests become one recompute has its own test below.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model->mode(), "cart");
    EXPECT_EQ(model->tileCount(), 2);
    // TileRole gives the whole row as one map, beside the roles that give single fields.
    const QVariantMap first = model->tiles()->data(model->tiles()->index(0), TileListModel::TileRole).toMap();
    // The key comes from the row's position, not from the order's id "a".
    EXPECT_EQ(first.value("key").toString(), "order_0");
    EXPECT_EQ(first.value("name").toString(), "Flat White");
    EXPECT_EQ(first.value("nameStyle").toMap().value("weight").toInt(), 700);
    EXPECT_EQ(first.value("quantity").toString(), QString::fromUtf8("\u00D7" "2"));
    EXPECT_EQ(first.value("amount").toString(), "$9.00");
    const QVariantMap second = model->tiles()->data(model->tiles()->index(1), TileListModel::TileRole).toMap();
    // The two lists run in parallel: chips[i] holds the looks of a chip and chipTexts[i] its text.
    const QVariantList chips = second.value("chips").toList();
    const QStringList chipTexts = second.value("chipTexts").toStringList();
    ASSERT_EQ(chips.size(), 2);
    ASSERT_EQ(chipTexts.size(), 2);
    EXPECT_EQ(chipTexts[0], "Item discount");
    EXPECT_EQ(chips[0].toMap().value("kind").toString(), "accent");
    EXPECT_EQ(chips[1].toMap().value("kind").toString(), "price");

    // The size is checked first because the discount is then read by its fixed place, row 2.
    const QVariantList rows = model->totals().value("rows").toList();
    ASSERT_EQ(rows.size(), 4) << "sub total, tax, discount, item discount";
    EXPECT_EQ(rows[2].toMap().value("value").toMap().value("text").toString(), "-$2.00");
    EXPECT_EQ(model->totals().value("total").toMap().value("value").toMap().value("text").toString(), "$17.80");
    EXPECT_EQ(model->summaryPanel().value("grandTotal").toMap().value("text").toString(), "$17.80");
    EXPECT_TRUE(model->cartLayout().value("landscape").toBool());

    // Higher than wide, so the layout leaves landscape and the summary bar appears. The bar counts
    // pieces, not lines: 2 + 1 = 3.
    model->setViewport(800, 1280);
    settle();
    EXPECT_FALSE(model->cartLayout().value("landscape").toBool());
    EXPECT_TRUE(model->cartLayout().value("showSummaryBar").toBool());
    EXPECT_EQ(model->summaryBar().value("items").toMap().value("text").toString(), "3 items");

    // The banner changes its text while the link is being restored and goes only with "connected".
    state->update([](DisplayChange &change) { change.fields.connectionStatus = "reconnecting"; });
    settle();
    EXPECT_EQ(model->bannerText().value("text").toString(), QString::fromUtf8("Reconnecting\u2026"));
    state->update([](DisplayChange &change) { change.fields.connectionStatus = "connected"; });
    settle();
    EXPECT_FALSE(model->bannerVisible());

    // The event brings no amount. The payment shows 17.80 because the cart stays in the state
    // while the payment covers it.
    event(R"({"status":"Processing","message":"Present card","type":"Card"})");
    EXPECT_EQ(model->mode(), "payment");
    const QVariantMap payment = model->payment();
    EXPECT_EQ(payment.value("form").toString(), "regular");
    EXPECT_EQ(payment.value("pendingMessage").toMap().value("text").toString(), "Present card");
    const QVariantMap amountRow = payment.value("rows").toList().value(0).toMap();
    EXPECT_EQ(amountRow.value("value").toMap().value("text").toString(), "$17.80");

    // Both changes go into one update, so the model moves from payment straight to welcome, with
    // no recompute in between that still has the cart.
    state->update([](DisplayChange &change) {
        change.fields.showPaymentScreen = false;
        change.clearCart();
    });
    settle();
    EXPECT_EQ(model->tileCount(), 0);
    EXPECT_EQ(model->mode(), "welcome");
}

TEST_F(ScreenModelTest, imagesChooseCarouselInLandscapeOnly)
{
    // No viewport has been set yet; the starting one counts as landscape, so the images play as a
    // carousel.
    model->setImages({QStringLiteral("https://cdn.example.com/a.jpg")});
    settle();
    EXPECT_EQ(model->mode(), "carousel");
    model->setViewport(1000, 1600);
    settle();
    EXPECT_EQ(model->mode(), "welcome");
    EXPECT_TRUE(model->welcome().value("showImageCard").toBool());
    // 680 of 1000 is 68 percent, while the 440 of 500 below is 88 percent: the card's width is not
    // a fixed share of the viewport.
    EXPECT_DOUBLE_EQ(model->welcome().value("cardWidth").toDouble(), 680);
    model->setViewport(500, 900);
    settle();
    EXPECT_DOUBLE_EQ(model->welcome().value("cardWidth").toDouble(), 440);
    model->setImages({});
    settle();
    EXPECT_FALSE(model->welcome().value("showImageCard").toBool());
}

TEST_F(ScreenModelTest, logoTapsGoThroughTheStateWithTheInjectedClock)
{
    scheduler.advance(1000); // the state counts its creation as the last tap
    // Two taps 200 ms apart change nothing yet; the third one in quick succession hides the logo.
    model->handleLogoTap();
    scheduler.advance(200);
    model->handleLogoTap();
    settle();
    EXPECT_TRUE(model->showLogo());
    scheduler.advance(200);
    model->handleLogoTap();
    settle();
    EXPECT_FALSE(model->showLogo());
    EXPECT_FALSE(state->fields().showLogo);
    // The time of a tap is kept on the steady clock, which the next test relies on.
    EXPECT_EQ(state->fields().lastLogoTapMs, scheduler.steadyMs());

    // A hidden logo has no tap area and no long press.
    model->openIpDialog();
    EXPECT_FALSE(dialogs.isDialogOpen());
    scheduler.advance(100);
    model->handleLogoTap();
    settle();
    EXPECT_FALSE(model->showLogo());
}

TEST_F(ScreenModelTest, logoTapsASecondApartStayApartWhenTheWallClockIsSetBack)
{
    for (int tap = 0; tap < 3; ++tap) {
        // On the wall clock each tap would come almost an hour before the last, and a negative gap
        // passes a less-than test. On the steady clock the taps are 1000 ms apart, too far for a
        // series, so the count ends at 0 and the logo stays.
        scheduler.now -= 3600 * 1000; // a time service corrects the clock between taps
        scheduler.advance(1000);
        model->handleLogoTap();
    }
    settle();
    EXPECT_TRUE(model->showLogo());
    EXPECT_EQ(state->fields().logoTapCount, 0);
}

TEST_F(ScreenModelTest, ipDialogReadsTheAddressAfreshEachTime)
{
    // No address is stored yet, so the dialog shows its hint.
    state->update([](DisplayChange &change) { change.fields.pairingCode = "5550123"; });
    model->openIpDialog();
    QVariantMap info = dialogs.dialogs().constLast().toMap();
    EXPECT_EQ(info.value("kind").toString(), "deviceInfo");
    EXPECT_EQ(textOf(info, "displayId"), "5550123");
    EXPECT_TRUE(info.value("showHint").toBool());
    dialogs.dismissTop();

    // Written after the dialog was opened once: only a fresh read of the store can find it.
    store.write("ADDRESS", json::string("wss://relay.shop:6001"));
    model->openIpDialog();
    info = dialogs.dialogs().constLast().toMap();
    EXPECT_EQ(textOf(info, "address"), "wss://relay.shop:6001");
    EXPECT_FALSE(info.value("showHint").toBool());
}

TEST_F(ScreenModelTest, weightEventsOpenAndCloseTheWeightDialog)
{
    event(R"({"Weight":1.25,"price":4.5})");
    ASSERT_EQ(dialogs.topKind(), "weight");
    EXPECT_EQ(textOf(dialogs.dialogs().constLast().toMap(), "weight"), "1.250");
    event(R"({"Weight":2,"price":0})");
    EXPECT_EQ(dialogs.count(), 1) << "a new weight replaces the dialog";
    EXPECT_EQ(textOf(dialogs.dialogs().constLast().toMap(), "weight"), "2.000");
    // A weight of 0 opens nothing and closes the dialog that is open; no price is needed for it.
    event(R"({"Weight":0})");
    EXPECT_FALSE(dialogs.isDialogOpen());
}

// Several rebuilds asked for in one turn of the event loop are one recompute, made from the
// state as the last of them left it; C++ reading the tile rows gets them at once.
TEST_F(ScreenModelTest, rebuildsOfOneTurnAreOneRecompute)
{
    QSignalSpy rebuilt(model.get(), &ScreenModel::cartRebuilt);
    // Two different counters: the model's counts recomputes made, the state's counts rebuilds
    // asked for. The test needs two requests to end in one recompute.
    const int before = model->rebuildCount();
    const int requestsBefore = state->rebuildCount();
    apply(kTwoLines);
    state->update([](DisplayChange &change) { change.fields.connectionStatus = "connected"; });
    ASSERT_EQ(state->rebuildCount() - requestsBefore, 2) << "the orders update asks once, the status once";
    // This read makes the one recompute early. settle() then finds nothing pending, so the count
    // ends at before + 1 and not before + 2.
    EXPECT_EQ(model->tiles()->rowCount(), 2) << "reading the rows applies the pending recompute";
    settle();
    EXPECT_EQ(model->rebuildCount(), before + 1);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(model->mode(), "cart");
    EXPECT_FALSE(model->bannerVisible()) << "made from the last state";

    // Two viewports in one turn also cost one recompute, and the last one, landscape, decides the
    // layout.
    model->setViewport(800, 1280);
    model->setViewport(1920, 1080);
    settle();
    EXPECT_EQ(model->rebuildCount(), before + 2);
    EXPECT_TRUE(model->cartLayout().value("landscape").toBool());
}

// Each group of properties signals only when its value changed, so QML re-evaluates only the
// bindings on what is new.
TEST_F(ScreenModelTest, eachGroupSignalsOnlyWhenItChanged)
{
    using Signal = void (ScreenModel::*)();
    // The spies are made from this table, so a group of properties that is not listed here goes
    // unchecked.
    const std::map<std::string, Signal> groups{
        {"mode", &ScreenModel::modeChanged},
        {"banner", &ScreenModel::bannerChanged},
        {"logo", &ScreenModel::logoChanged},
        {"welcome", &ScreenModel::welcomeChanged},
        {"cartLayout", &ScreenModel::cartLayoutChanged},
        {"cartHeader", &ScreenModel::cartHeaderChanged},
        {"tileCount", &ScreenModel::tileCountChanged},
        {"totals", &ScreenModel::totalsChanged},
        {"promo", &ScreenModel::promoChanged},
        {"summaryPanel", &ScreenModel::summaryPanelChanged},
        {"summaryBar", &ScreenModel::summaryBarChanged},
        {"payment", &ScreenModel::paymentChanged},
    };
    // Only the burger's price differs from kTwoLines: 9.00 + 13.00 - 1.30 - 2.00 = 18.70 instead
    // of 17.80.
    constexpr const char *kDearerBurger =
        R"({"orders":[{"id":"a","count":2,"voidItem":0,"rateOfDiscount":0,"tempRate":4.5,"menu":{"name":"Flat White","sale_price":4.5,"cost":1},"modifiers":[]},)"
        R"({"id":"b","count":1,"voidItem":0,"rateOfDiscount":10,"tempRate":13,"menu":{"name":"Classic Burger","sale_price":13,"cost":4},"modifiers":[]}],"discount":"2"})";
    struct Step
    {
        const char *what;
        std::function<void()> apply;
        std::set<std::string> expected;
    };
    // The steps share one model and build on each other, so their order matters. A new price
    // leaves tileCount silent, as the rows report their changes through the list model. When the
    // cart comes back its totals are still those from before the payment, so only the mode
    // signals.
    const std::vector<Step> steps{
        {"the first cart", [&] { event(kTwoLines); },
         {"mode", "cartLayout", "cartHeader", "tileCount", "totals", "promo", "summaryPanel", "summaryBar"}},
        {"the same cart again", [&] { event(kTwoLines); }, {}},
        {"the link comes up",
         [&] { state->update([](DisplayChange &change) { change.fields.connectionStatus = "connected"; }); },
         {"banner"}},
        {"a new price, same count", [&] { event(kDearerBurger); }, {"totals", "summaryPanel", "summaryBar"}},
        {"a payment starts", [&] { event(R"({"status":"Processing","message":"Present card","type":"Card"})"); },
         {"mode", "payment"}},
        {"the cart comes back", [&] { event(kDearerBurger); }, {"mode"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // New spies for each step, made before it is applied, so that counts start at zero and
        // hold this step's signals alone.
        std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
        for (const auto &[name, signal] : groups)
            spies[name] = std::make_unique<QSignalSpy>(model.get(), signal);
        step.apply();
        settle();
        std::set<std::string> emitted;
        for (const auto &[name, spy] : spies) {
            EXPECT_LE(spy->count(), 1) << name << " once per recompute at most";
            if (spy->count() > 0)
                emitted.insert(name);
        }
        EXPECT_EQ(emitted, step.expected);
    }
}

// Sets only some of the fields; the others stay unset and must be missing from the whole-row map.
// Style maps are built anew for each tile, so equal rows have to be recognised by value.
TileListModel::Row tile(const QString &key, const QString &amount, const QString &chip,
                        const QString &chipKind = QStringLiteral("price"))
{
    using F = TileListModel::Field;
    const QVariantMap style{{QStringLiteral("size"), 16}, {QStringLiteral("weight"), 400}};
    TileListModel::Row row;
    row[F::Key] = key;
    row[F::Name] = QStringLiteral("Flat White");
    row[F::NameStyle] = style;
    row[F::Amount] = amount;
    row[F::AmountStyle] = style;
    row[F::Chips] = QVariantList{QVariantMap{{QStringLiteral("kind"), chipKind}, {QStringLiteral("style"), style}}};
    row[F::ChipTexts] = QStringList{chip};
    return row;
}

// Rows a view has read are diffed field by field, down into nested lists and maps: an unchanged
// row says nothing, a changed one names only the fields that changed.
TEST(TileListModelTest, changedRowsNameOnlyTheirChangedFields)
{
    using F = TileListModel::Field;
    const int amount = TileListModel::fieldRole(F::Amount);
    const int chips = TileListModel::fieldRole(F::Chips);
    const int chipTexts = TileListModel::fieldRole(F::ChipTexts);
    EXPECT_EQ(TileListModel::fieldRole(QStringLiteral("chipTexts")), chipTexts);
    // A name that is no field has no role and gives -1.
    EXPECT_EQ(TileListModel::fieldRole(QStringLiteral("hidden")), -1);
    EXPECT_EQ(TileListModel().roleNames().value(amount), "amount");

    struct Change
    {
        int row;
        std::set<int> roles;
    };
    // `changes` lists the rows signalled, in the order of the signals, with the exact roles named.
    // `inserted` and `removed` count signals, not rows.
    struct Case
    {
        const char *what;
        QVector<TileListModel::Row> next;
        std::vector<Change> changes;
        int inserted;
        int removed;
    };
    const QVector<TileListModel::Row> first{tile("order_0", "$9.00", "+$0.80"), tile("order_1", "$2.00", "+$0.80")};
    // TileRole goes with each changed field because the whole-row map changes too. A chip's text
    // and looks are separate fields: "+$0.90" touches chipTexts alone, and "accent", one level
    // down in the nested map, touches chips alone.
    const std::vector<Case> cases{
        {"the same rows, built anew", first, {}, 0, 0},
        {"one amount", {tile("order_0", "$9.50", "+$0.80"), tile("order_1", "$2.00", "+$0.80")},
         {{0, {amount, TileListModel::TileRole}}}, 0, 0},
        {"a chip's text", {tile("order_0", "$9.00", "+$0.80"), tile("order_1", "$2.00", "+$0.90")},
         {{1, {chipTexts, TileListModel::TileRole}}}, 0, 0},
        {"a chip's looks deep inside",
         {tile("order_0", "$9.00", "+$0.80"), tile("order_1", "$2.00", "+$0.80", QStringLiteral("accent"))},
         {{1, {chips, TileListModel::TileRole}}}, 0, 0},
        {"a row more", {first[0], first[1], tile("order_2", "$1.00", "+$0.10")}, {}, 1, 0},
        {"a row less", {first[0]}, {}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TileListModel model;
        model.setTiles(first);
        // Only rows that were read are held and compared field by field. Without these reads the
        // update would report the rows as one range that names no roles.
        for (int row = 0; row < model.rowCount(); ++row) // as a view showing them does
            model.data(model.index(row), amount);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.setTiles(c.next);
        // Ends the test on a mismatch, because the loop below takes one signal for each expected
        // change.
        ASSERT_EQ(changed.count(), qsizetype(c.changes.size()));
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const QList<QVariant> &arguments = changed.at(qsizetype(i));
            EXPECT_EQ(arguments.at(0).toModelIndex().row(), c.changes[i].row);
            EXPECT_EQ(arguments.at(1).toModelIndex().row(), c.changes[i].row);
            const QList<int> roles = arguments.at(2).value<QList<int>>();
            // Compared as sets, since the order in which roles are named carries no meaning.
            EXPECT_EQ(std::set<int>(roles.begin(), roles.end()), c.changes[i].roles);
        }
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(model.tiles(), c.next);
        for (int row = 0; row < model.rowCount(); ++row) {
            EXPECT_EQ(model.data(model.index(row), amount), c.next[row][F::Amount]);
            const QVariantMap whole = model.data(model.index(row), TileListModel::TileRole).toMap();
            EXPECT_EQ(whole.value(QStringLiteral("amount")), c.next[row][F::Amount]);
            EXPECT_FALSE(whole.contains(QStringLiteral("voided"))) << "fields never set are left out";
        }
    }
}

// A long cart costs what the view reads: rows are built as they are read, the rows nobody read
// are reported changed in one range without being built, and past the bound the rows read
// longest ago are let go, to be reported whole (a view still showing one reads it afresh).
TEST(TileListModelTest, aLongCartCostsWhatTheViewShows)
{
    const int amount = TileListModel::fieldRole(TileListModel::Field::Amount);
    int built = 0;
    // The model keeps the returned builder and calls it later, as rows are read. The builder
    // therefore owns a copy of the price, while the counter it refers to is declared before the
    // model and outlives it.
    const auto priced = [&built](const QString &price) {
        return [&built, price](int row) {
            ++built;
            return tile(QStringLiteral("order_%1").arg(row), price, QStringLiteral("+$0.80"));
        };
    };
    const auto rowsOf = [](const QList<QVariant> &signal) {
        return std::pair(signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row());
    };
    // In Qt an empty list of roles means that all may have changed, so an empty set here is the
    // widest report and not an empty one.
    const auto rolesOf = [](const QList<QVariant> &signal) {
        const QList<int> roles = signal.at(2).value<QList<int>>();
        return std::set<int>(roles.begin(), roles.end());
    };

    TileListModel model;
    // The view: the rows it shows, read again for what it is told changed, as a list does.
    std::set<int> shown;
    // Reading a row back inside the signal tells the model that the row is still on show. A
    // changed row that nobody reads back is let go in the same update.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             if (shown.count(row))
                                 model.data(model.index(row), roles.isEmpty() || roles.contains(amount) ? amount : roles.first());
                     });
    // Replaces the rows on show and reads each once, as scrolling there would. The model is not
    // told which rows left the view and goes on holding them.
    const auto show = [&](int first, int last) {
        shown.clear();
        for (int row = first; row <= last; ++row) {
            shown.insert(row);
            model.data(model.index(row), amount);
        }
    };

    // Setting 5000 rows builds none of them; showing ten builds just those ten.
    model.setRows(5000, priced(QStringLiteral("$1.00")));
    EXPECT_EQ(built, 0);
    show(4990, 4999); // the end of the list on show
    EXPECT_EQ(built, 10);
    EXPECT_EQ(model.heldRowCount(), 10);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    built = 0;
    model.setRows(5000, priced(QStringLiteral("$2.00")));
    EXPECT_EQ(built, 10) << "only the rows read are built again";
    // One range for the 4990 rows nobody read, 0 to 4989, then a signal for each of the ten that
    // were built and compared.
    ASSERT_EQ(changed.count(), 11);
    EXPECT_EQ(rowsOf(changed.at(0)), std::pair(0, 4989));
    EXPECT_TRUE(rolesOf(changed.at(0)).empty()) << "no roles named: every one";
    for (int i = 1; i <= 10; ++i) {
        // i = 1 is row 4990 and i = 10 is row 4999.
        EXPECT_EQ(rowsOf(changed.at(i)), std::pair(4989 + i, 4989 + i));
        EXPECT_EQ(rolesOf(changed.at(i)), (std::set<int>{amount, TileListModel::TileRole}));
    }
    // This read builds row 0 and makes it the eleventh row held.
    EXPECT_EQ(model.data(model.index(0), amount).toString(), QStringLiteral("$2.00"));

    // Row 0 was read once, as the list passed it, and is not shown: nobody reads it when told it
    // changed, so it is let go and costs nothing after.
    EXPECT_EQ(model.heldRowCount(), 11);
    built = 0;
    model.setRows(5000, priced(QStringLiteral("$2.50")));
    // Row 0 is held, so it is built once more for the comparison. Its change is not read back, and
    // ten rows remain.
    EXPECT_EQ(built, 11);
    EXPECT_EQ(model.heldRowCount(), 10);
    built = 0;
    changed.clear();
    model.setRows(5000, priced(QStringLiteral("$2.60")));
    EXPECT_EQ(built, 10);
    ASSERT_FALSE(changed.isEmpty());
    // Row 0 is reported within the unread range again, as it was before anyone read it.
    EXPECT_EQ(rowsOf(changed.at(0)), std::pair(0, 4989));
    // A row let go that shows after all is read afresh from its whole report.
    EXPECT_EQ(model.data(model.index(4995), amount).toString(), QStringLiteral("$2.60"));

    // A view showing more than the bound: the rows read longest ago go, and are reported whole.
    show(1, TileListModel::kHeldRows);
    // Reading does not enforce the bound: the kHeldRows rows now on show join the ten still held
    // from the end of the list. The next update brings the number down.
    EXPECT_GT(model.heldRowCount(), TileListModel::kHeldRows);
    changed.clear();
    built = 0;
    model.setRows(5000, priced(QStringLiteral("$3.00")));
    EXPECT_EQ(model.heldRowCount(), TileListModel::kHeldRows);
    // The rows over the bound are let go before any are built, so this update builds kHeldRows
    // rows and not ten more.
    EXPECT_EQ(built, TileListModel::kHeldRows);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(rowsOf(changed.at(0)), std::pair(0, 0)) << "row 0, let go, is reported whole";
    EXPECT_TRUE(rolesOf(changed.at(0)).empty());
    // The rows not held lie on both sides of those on show: row 0 before them, and kHeldRows + 1
    // to 4999 after them, which takes in the ten just let go.
    EXPECT_EQ(rowsOf(changed.back()), std::pair(TileListModel::kHeldRows + 1, 4999));
    EXPECT_TRUE(rolesOf(changed.back()).empty());
    // tile() also answers for a row that is not held, with the latest price.
    EXPECT_EQ(model.tile(0)[TileListModel::Field::Amount].toString(), QStringLiteral("$3.00"));
}

TEST(ShadowPatchTest, largeCardsGetANinePatchSmallOnesAnExactImage)
{
    // For a card of 680 × 180 the id names only the looks and the radius, so cards of other large
    // sizes can use the same image, stretched between its borders.
    const ShadowPatch big = shadowPatch(false, 16, 680, 180);
    EXPECT_EQ(big.id, "plain/16");
    EXPECT_EQ(big.offsetY, 6);
    EXPECT_GT(big.margin, 20) << "the blur reaches beyond its radius";
    // The border, which is not stretched, has to hold the blur on both sides of the card's edge,
    // one margin each, and the corner radius of 16.
    EXPECT_EQ(big.border, 2 * big.margin + 16);
    // A card of 82 × 43 gets an image of its own, so its size is part of the id. A border of 0
    // means the image is drawn whole and not cut into nine.
    const ShadowPatch small = shadowPatch(true, 10, 82, 43);
    EXPECT_EQ(small.id, "raised/10/82x43");
    EXPECT_EQ(small.border, 0);
    EXPECT_EQ(small.offsetY, 12);

    // Opaque only where the card casts it: darkest under the card's middle, fading outwards.
    const QImage image = renderShadow(viewmodel::card::plainShadow, 16, QSize(107, 107));
    // The image is the card with a margin on each side, so the middle of a card of 107 lies at m +
    // 53. m / 2 is halfway out in the margin, where the shadow must already be lighter.
    const int m = big.margin;
    const int centre = qAlpha(image.pixel(m + 53, m + 53));
    // 0x0F is an alpha of 15; one step either way is left for rounding.
    EXPECT_NEAR(centre, 0x0F, 1);
    EXPECT_LT(qAlpha(image.pixel(m + 53, m / 2)), centre);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// Equal styles share one map, so rows built anew compare equal without a deep comparison; a
// long run of distinct styles (font overrides) does not grow the cache without bound.
TEST(StyleMapsTest, equalStylesShareOneMapAndTheCacheStaysBounded)
{
    const auto textStyle = [](viewmodel::Argb color, double size, int weight = 400) {
        viewmodel::TextStyle style;
        style.color = color;
        style.size = size;
        style.weight = weight;
        return style;
    };
    qmlvalues::StyleMaps styles;
    const viewmodel::TextStyle amount = textStyle(viewmodel::tone::dark, 18, 800);
    // Sharing is what counts, not equality alone: a second map with the same contents but its own
    // data would fail the check below.
    const QVariantMap first = styles.get(amount);
    const QVariantMap again = styles.get(textStyle(viewmodel::tone::dark, 18, 800));
    EXPECT_TRUE(first.isSharedWith(again));
    EXPECT_EQ(first.value("weight").toInt(), 800);
    EXPECT_EQ(first.value("color").toString(), "#FF1C1A17");
    EXPECT_FALSE(first.contains("text"));
    EXPECT_FALSE(styles.get(textStyle(viewmodel::tone::red, 18, 800)).isSharedWith(first));
    // Chip looks are looked up by kind, fill and text style together, so another kind alone gives
    // another map. The style inside is the very map that get() returned.
    const QVariantMap chip = styles.chipLooks(QStringLiteral("accent"), viewmodel::tone::accentFill, amount);
    EXPECT_TRUE(chip.isSharedWith(styles.chipLooks(QStringLiteral("accent"), viewmodel::tone::accentFill, amount)));
    EXPECT_FALSE(chip.isSharedWith(styles.chipLooks(QStringLiteral("neutral"), viewmodel::tone::accentFill, amount)));
    EXPECT_EQ(chip.value("fill").toString(), "#FFFBEEE1");
    EXPECT_TRUE(chip.value("style").toMap().isSharedWith(first));

    // Three times the capacity in distinct sizes, each as a style and as chip looks. None of them
    // equals `amount`, whose weight is 800 where these have 400.
    for (int size = 1; size <= int(qmlvalues::StyleMaps::kCapacity) * 3; ++size) {
        styles.get(textStyle(viewmodel::tone::dark, size));
        styles.chipLooks(QStringLiteral("accent"), viewmodel::tone::accentFill, textStyle(viewmodel::tone::dark, size));
    }
    // The bound takes in both kinds of maps, styles and chip looks, hence the factor of 2.
    EXPECT_LE(styles.size(), 2 * qmlvalues::StyleMaps::kCapacity);
    // Compared by value only, as a map built again after being dropped no longer shares its data
    // with `first`.
    EXPECT_EQ(styles.get(amount), first) << "a style dropped from the cache comes back equal";
}

} // namespace
