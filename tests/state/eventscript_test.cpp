// Event scripts applied through the replay library: the state and the side effects each script
// leaves, and inputs that must be rejected without a trace.
#include "eventreplay.h"

#include "state/displaystate.h"
#include "base/settingsstore.h"
#include "base/textform.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// A file that cannot be opened is recorded as a failure and read as empty text. ASSERT_TRUE cannot
// be used here, as it returns without a value and this function must return one.
std::string readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll().toStdString();
}

QString dataFile(const std::string &name)
{
    // CD_TEST_DATA_DIR is a string literal defined by the build, joined with "/events" at compile
    // time, so the tests do not depend on the working directory.
    return QDir(QStringLiteral(CD_TEST_DATA_DIR "/events")).filePath(QString::fromStdString(name));
}

// Equal JSON, except that numbers compare by value (2 equals 2.0): expectations are written by
// hand, the output comes from doubles.
bool sameJson(const json::value &a, const json::value &b)
{
    // Has to come before the comparison of kinds: 2 is parsed as an integer and 2.0 as a double,
    // so their kinds differ although the values are equal.
    if (a.is_number() && b.is_number())
        return a.to_number<double>() == b.to_number<double>();
    if (a.kind() != b.kind())
        return false;
    if (a.is_array()) {
        const json::array &x = a.get_array();
        const json::array &y = b.get_array();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!sameJson(x[i], y[i]))
                return false;
        return true;
    }
    if (a.is_object()) {
        const json::object &x = a.get_object();
        const json::object &y = b.get_object();
        // The equal sizes also protect the loop below, which tests only the first iterator against
        // its end.
        if (x.size() != y.size())
            return false;
        // Members are compared pairwise in the order they stand in, so key order counts:
        // {"a":1,"b":2} does not equal {"b":2,"a":1}.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->key() != j->key() || !sameJson(i->value(), j->value()))
                return false;
        return true;
    }
    return a == b;
}

// Every key of `expected` is in `actual` with the same value.
void expectSubset(const json::object &expected, const json::object &actual)
{
    // Only the top level is a subset. A nested object must match in full through sameJson, so a
    // member added inside one breaks the expectation, while a new top-level key does not.
    for (const auto &member : expected) {
        const json::value *value = actual.if_contains(member.key());
        if (!value) {
            ADD_FAILURE() << "missing key " << member.key();
            // Goes on after a missing key so that one run reports all the differences.
            continue;
        }
        EXPECT_TRUE(sameJson(member.value(), *value))
            << member.key() << "\n  expected: " << textform::textForm(member.value())
            << "\n  actual:   " << textform::textForm(*value);
    }
}

// as_array and as_string throw on another kind, so a badly written expectation fails the test and
// is not taken for an empty list.
std::vector<std::string> strings(const json::value &list)
{
    std::vector<std::string> out;
    for (const json::value &item : list.as_array())
        out.emplace_back(item.as_string());
    return out;
}

std::vector<std::string> cartLineIds(const json::object &output)
{
    std::vector<std::string> ids;
    for (const json::value &line : output.at("cartLines").as_array())
        ids.push_back(textform::textForm(line.at("id")));
    return ids;
}

struct ScriptCase
{
    const char *name;
    // The pairing dialog is open when the script starts (opened through the dialog host).
    bool pairingDialogOpen = false;
    // Content of the settings file before the replay starts, or null for none.
    const char *storedSettings = nullptr;
};

// Each script NAME is tests/data/events/NAME.jsonl; NAME.expected.json holds "output" (the keys
// of the replay's output that must match), "cartLineIds" and "log" (the whole debug log).
const ScriptCase kScripts[] = {
    {"sale_payment"},
    {"alert"},
    {"qr_show_close"},
    {"hosted_qr"},
    {"weights", true},
    {"fonts", false, R"({"FONT_CONFIG":{"totalValue":"14.0"}})"},
    {"clear_keeps_promos"},
    {"store_binding"},
    {"amounts_carried"},
    {"bad_lines"},
    {"pos_numbers"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScriptCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ScriptCase &script, std::ostream *out)
{
    *out << script.name;
}

class EventScript : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(EventScript, leavesTheExpectedStateAndEffects)
{
    const ScriptCase &script = GetParam();
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    if (script.storedSettings) {
        // The file object lives only in this block, so it is closed and its content flushed before
        // the replay is created and reads the settings.
        QFile file(QDir(settings.path()).filePath(QStringLiteral("CustomerDisplay.gs")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.storedSettings);
    }
    QString error;
    std::unique_ptr<EventReplay> replay = EventReplay::create(settings.path(), &error);
    ASSERT_TRUE(replay) << error.toStdString();
    // Opened on the services and not through an event, so the state takes no part in it and the
    // script starts with a dialog already there.
    if (script.pairingDialogOpen)
        replay->services().openPairingDialog("4821");

    replay->applyScript(readFile(dataFile(std::string(script.name) + ".jsonl")));

    const json::value expected = json::parse(readFile(dataFile(std::string(script.name) + ".expected.json")));
    const json::object output = replay->output();
    expectSubset(expected.at("output").as_object(), output);
    // Compared whole and in order, unlike the output above: a line that is missing, extra or moved
    // fails here.
    EXPECT_EQ(cartLineIds(output), strings(expected.at("cartLineIds")));
    EXPECT_EQ(replay->log(), strings(expected.at("log")));
}

// The suffix becomes part of the test's name, so a script name must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, EventScript, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptCase> &info) { return std::string(info.param.name); });

// A replay part way through a sale: cart with amounts, store, fonts, a weight dialog and a
// payment on screen, so that a rejected line has plenty it could wrongly change.
class ReplayMidSale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.isValid());
        replay = EventReplay::create(m_settings.path());
        ASSERT_TRUE(replay);
        // Four lines, each setting a different part of the state: the cart with its amounts and
        // store 5, a font, a weight, and a payment message.
        replay->applyScript(
            R"({"orders":[{"id":"r-1","count":2,"rateOfDiscount":10,"tempRate":5,"menu":{"id":1,"name":"Soup","sale_price":5,"cost":1},"modifiers":[],"store_id":5,"promoId":"P","promo_name":"Soup Day"}],"discount":1,"surcharge":"0.5"})"
            "\n"
            R"({"font":{"itemName":20}})"
            "\n"
            R"({"Weight":1.5,"price":3})"
            "\n"
            R"({"status":"Processing","message":"Insert card","type":"Card"})");
        // A rejected line adds an entry to the log, so finding only the terminal id entry proves
        // that all four lines were applied.
        ASSERT_EQ(replay->log(), std::vector<std::string>{"writing terminal id 5"}) << "setup lines must all apply";
    }

    // Declared before the replay so that the folder is removed only after the replay using it is
    // gone.
    QTemporaryDir m_settings;
    std::unique_ptr<EventReplay> replay;
};

TEST_F(ReplayMidSale, rejectedLineLeavesTheStateExactlyAsItWas)
{
    // Its store_id is 6 where the set-up has 5, so applying even one good line of a rejected list
    // would show in the state.
    const std::string good = R"({"id":"ok","count":1,"rateOfDiscount":0,"tempRate":2,"menu":{"id":2,"name":"Tea","sale_price":2,"cost":0.2},"modifiers":[],"store_id":6})";
    const struct
    {
        const char *name;
        std::string line;
        std::string error;
    } cases[] = {
        {"orders is text", R"({"orders":"x","discount":9})", "orders: expected a list, got string"},
        {"orders is an object", R"({"orders":{"id":"ok"}})", "orders: expected a list, got object"},
        {"one bad line among good ones", R"({"orders":[)" + good + R"(,{"id":"bad","count":1,"rateOfDiscount":0,"tempRate":1,"menu":"Tea","modifiers":[]},)" + good + "]}",
         "orders[1].menu: expected an object, got a string"},
        {"a number among good lines", R"({"orders":[)" + good + ",5]}", "orders[1]: expected an object, got a number"},
        {"status is a number", R"({"status":42,"message":"m"})", "paymentStatus.status: expected a string, got int64"},
        {"status is an object", R"({"status":{"code":1},"alert":"x"})", "paymentStatus.status: expected a string, got object"},
        {"status type is a number", R"({"status":"Approved","type":5})", "paymentStatus.type: expected a string, got int64"},
        {"alert type is a list", R"({"alert":"Paper low","type":["Card"]})", "alert.type: expected a string, got array"},
        {"not JSON", R"({"status":"Approved")", "not JSON: incomplete JSON"},
        {"not JSON at all", "status Approved", "not JSON: syntax error"},
        {"a list", R"([{"clear":true}])", "not a JSON object: array"},
        {"a text", R"("clear")", "not a JSON object: string"},
        {"null", "null", "not a JSON object: null"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = replay->outputText();
        const int rebuilds = replay->state().rebuildCount();
        // Taken as a copy, so that later changes to the settings cannot alter what they are
        // compared with.
        const json::object storedBefore = replay->settings().map();
        const std::size_t logSize = replay->log().size();

        EXPECT_EQ(replay->applyLine(c.line, 42), EventReplay::LineResult::Rejected);

        EXPECT_EQ(replay->outputText(), before); // the effects are part of it
        EXPECT_EQ(replay->state().rebuildCount(), rebuilds);
        EXPECT_EQ(replay->settings().map(), storedBefore);
        // The log is checked apart from the output because a rejection does leave one thing
        // behind: exactly one entry, with the line number that was passed in and the reason.
        ASSERT_EQ(replay->log().size(), logSize + 1);
        EXPECT_EQ(replay->log().back(), "line 42: " + c.error);
    }
}

// How many rebuilds each applied event asks for: one per event that changes something (an orders
// update included: its cart and its amounts are one change), none for an event that changes
// nothing.
TEST_F(ReplayMidSale, appliedEventsRebuildOncePerChange)
{
    // The events run one after another on the same replay. An event that sets what is already
    // there still rebuilds, as the repeated weight 1.5 does, and so does a font size that is not a
    // number. Applied does not mean changed: the last three return Applied with 0 rebuilds.
    const struct
    {
        const char *line;
        int rebuilds;
    } cases[] = {
        {R"({"status":"Approved","type":"Card"})", 1},
        {R"({"alert":"Paper low"})", 1},
        {R"({"STRIPE_QR":"abc"})", 1},
        {R"({"STRIPE_QR_CLOSE":true})", 1},
        {R"({"Weight":1.5,"price":3})", 1},
        {R"({"font":{"itemQty":"x"}})", 1},
        {R"({"clear":true})", 1},
        {R"({"orders":[]})", 1},
        {R"({"orders":null,"discount":3})", 1},
        {R"({"orders":[{"id":"x","count":1,"rateOfDiscount":0,"tempRate":1,"menu":{"name":"Tea","sale_price":1,"cost":0},"modifiers":[]}]})", 1},
        {R"({"message":"hello"})", 0},
        {R"({"_delay_ms":1500})", 0},
        {R"({"HOSTED_PAYMENT_QR":{"url":"http://pay.example.com","gateway":"G","currency":"USD"}})", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // The set-up has already caused rebuilds, so each event is measured by the difference.
        const int before = replay->state().rebuildCount();
        EXPECT_EQ(replay->applyLine(c.line, 1), EventReplay::LineResult::Applied);
        EXPECT_EQ(replay->state().rebuildCount() - before, c.rebuilds);
    }
}

TEST(EventReplayLines, skipsBlankAndCommentLinesAndNumbersEveryLine)
{
    QTemporaryDir settings;
    std::unique_ptr<EventReplay> replay = EventReplay::create(settings.path());
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->applyLine("   \t\r", 1), EventReplay::LineResult::Skipped);
    // The number sign counts after leading blanks too. The text behind it would be rejected if it
    // were read, so Skipped shows that it is not.
    EXPECT_EQ(replay->applyLine("  # {\"status\":42}", 1), EventReplay::LineResult::Skipped);

    // Windows line ends, a comment, a blank line, and no newline after the last line.
    replay->applyScript("# comment\r\n\r\n{\"alert\":\"A\"}\r\n{\"status\":1}\r\n{\"alert\":\"B\"}");
    EXPECT_EQ(replay->log(), std::vector<std::string>{"line 4: paymentStatus.status: expected a string, got int64"});
    // B comes after the rejected line and has no newline behind it, so it shows both that a
    // rejection does not stop the script and that the last line is not lost.
    EXPECT_EQ(replay->state().fields().paymentMessage, "B");
    // One rebuild for each alert; the comment, the blank line and the rejected line add none.
    EXPECT_EQ(replay->state().rebuildCount(), 2);
}

} // namespace
