// The demo's scripted sale is an example POS developers copy from: every event in it must be
// one the display accepts, and the sale must leave the state its comments describe.
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <string>

namespace json = boost::json;

namespace {

const QString kSale = QStringLiteral(CD_DEMO_DIR "/sale.jsonl");

// The result of one finished child program. An exit code of -1 stays when the program could not
// start or end normally, so a check against 0 or 1 fails too.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends. A failed start, a crash or a wait beyond 30 seconds adds a test
// failure and gives a default ToolRun, because ASSERT cannot be used in a function that returns a
// value.
ToolRun run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    process.write(input);
    // Ends the child's standard input once the bytes are written; a program that reads to the end
    // of its input would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not finish normally";
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// A file that cannot be opened gives an empty script after the failure; the searches in it then
// find nothing and their ASSERT_GT stops the test.
QByteArray readSale()
{
    QFile file(kSale);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << kSale.toStdString();
    return file.readAll();
}

// Replays `script` and checks that no line was rejected; the state the replay printed.
json::object replayAccepted(const QByteArray &script)
{
    const ToolRun replay = run(QStringLiteral(CD_REPLAY_BINARY), {QStringLiteral("-")}, script);
    EXPECT_EQ(replay.exitCode, 0) << replay.err.toStdString();
    // The multiline option lets `^` match after a line break, so a rejection is found below other
    // messages too.
    static const QRegularExpression rejected(QStringLiteral("^line \\d+: "), QRegularExpression::MultilineOption);
    EXPECT_FALSE(rejected.match(QString::fromUtf8(replay.err)).hasMatch()) << replay.err.toStdString();
    json::error_code error;
    json::value state = json::parse(replay.out.toStdString(), error);
    // Output that is not a JSON object becomes an empty one. Callers test for that before they use
    // at(), which throws on a missing key.
    if (error || !state.is_object()) {
        ADD_FAILURE() << "replay printed no state: " << replay.out.toStdString();
        return {};
    }
    return std::move(state.as_object());
}

// Matches the start of an effect's text, so `closeTopmost weight` also finds an effect that goes
// on after those words. Neither order nor number of the effects is checked.
bool hasEffect(const json::object &state, std::string_view prefix)
{
    for (const json::value &effect : state.at("effects").as_array())
        if (effect.as_string().subview().starts_with(prefix))
            return true;
    return false;
}

TEST(DemoSale, everyEventIsAcceptedAndTheSaleEndsWithAnEmptyCart)
{
    const json::object end = replayAccepted(readSale());
    ASSERT_FALSE(end.empty());

    EXPECT_TRUE(end.at("cartLines").as_array().empty());
    EXPECT_EQ(end.at("discount"), "0.00");
    EXPECT_EQ(end.at("gratuity"), "0.00");
    EXPECT_EQ(end.at("showPaymentScreen"), false);
    EXPECT_EQ(end.at("currentWeight"), 0.0);
    // The state at the end no longer holds a weight; the recorded effects still show that the
    // dialog was opened with 0.482 and closed again.
    for (const char *effect : {"write RES_ID 512", "openWeightDialog 0.482 1.92", "closeTopmost weight",
                               R"(write FONT_CONFIG {"totalLabelBold":"22.0","totalValueBold":"34.0"})"}) {
        SCOPED_TRACE(effect);
        EXPECT_TRUE(hasEffect(end, effect));
    }
}

TEST(DemoSale, beforeTheClearTheCartHoldsEverythingTheCommentsPromise)
{
    const QByteArray sale = readSale();
    // Finds the clear by its exact spelling at the start of a line. The cut at `clear + 1` keeps
    // the line break before it and drops the clear and what follows, so the replay stops with the
    // cart still full.
    const qsizetype clear = sale.indexOf("\n{\"clear\":true}");
    ASSERT_GT(clear, 0) << "the sale ends with a clear";

    const json::object paid = replayAccepted(sale.left(clear + 1));
    ASSERT_FALSE(paid.empty());

    const json::array &lines = paid.at("cartLines").as_array();
    ASSERT_EQ(lines.size(), 9u);
    int voided = 0, fees = 0, combo = 0, modified = 0, noted = 0;
    for (const json::value &value : lines) {
        const json::object &line = value.as_object();
        voided += line.at("voidItem") == 1;
        const json::value *meta = line.if_contains("order_meta");
        // A comparison adds 0 or 1 to its count. `order_meta` may be absent, and here it is JSON
        // kept as a string, so the quoted key is searched for as text.
        fees += meta && meta->is_string() && meta->as_string().subview().find("\"order_fee\"") != std::string_view::npos;
        combo += line.at("combo_batch_id") == "CB-1";
        modified += !line.at("modifiers").as_array().empty();
        noted += line.at("kitchenNote").is_string();
    }
    EXPECT_EQ(voided, 1);
    EXPECT_EQ(fees, 1);
    EXPECT_EQ(combo, 3);
    EXPECT_EQ(modified, 2);
    EXPECT_EQ(noted, 1);

    EXPECT_EQ(paid.at("discount"), "2.00");
    EXPECT_EQ(paid.at("surcharge"), "0.50");
    EXPECT_EQ(paid.at("gratuity"), "3.00");
    const json::object &promotions = paid.at("promoSummary").as_object();
    EXPECT_TRUE(promotions.contains("Meal Deal"));
    EXPECT_TRUE(promotions.contains("Happy Hour"));
    EXPECT_EQ(paid.at("showPaymentScreen"), true);
    EXPECT_EQ(paid.at("paymentStatusText"), "Payment Successful");
}

// The sale ends with the payments a counter sees: a declined card, cash with change due, and
// the next customer paying through a hosted payment QR code.
TEST(DemoSale, walksThroughThePayments)
{
    const QByteArray sale = readSale();
    // Each step names the beginning of an event's line and the state expected right after it. A
    // null status marks the hosted payment, which is checked by its address instead of status and
    // message.
    const struct
    {
        const char *upTo;
        const char *type;
        const char *status;
        const char *message;
    } steps[] = {
        {R"({"status":"Payment Processing","message":"Tap, insert or swipe your card")", "Card", "Payment Processing",
         "Tap, insert or swipe your card"},
        {R"({"status":"Payment Declined")", "Card", "Payment Declined", "Declined by the card issuer"},
        {R"({"status":"Payment Successful","message":"Change $4.40")", "Cash", "Payment Successful", "Change $4.40"},
        {R"({"HOSTED_PAYMENT_QR":)", "hostedPayment", nullptr, nullptr},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.upTo);
        const qsizetype at = sale.indexOf(step.upTo);
        ASSERT_GT(at, 0);
        // Replays from the first line through the end of the matched one, so later payments cannot
        // overwrite the state under test.
        const json::object state = replayAccepted(sale.left(sale.indexOf('\n', at) + 1));
        ASSERT_FALSE(state.empty());
        EXPECT_EQ(state.at("showPaymentScreen"), true);
        EXPECT_EQ(state.at("paymentType"), step.type);
        if (step.status) {
            EXPECT_EQ(state.at("paymentStatusText"), step.status);
            EXPECT_EQ(state.at("paymentMessage"), step.message);
        } else {
            EXPECT_EQ(state.at("hostedPaymentUrl"), "https://pay.example.com/checkout/demo-20?amount=4.50");
        }
    }
}

// pos-send checks a whole script before it sends anything; a script it refuses ends with
// status 2, one it accepts but cannot deliver (nothing listens on port 1) with status 1.
TEST(DemoSale, posSendAcceptsTheScript)
{
    const ToolRun send = run(QStringLiteral(POS_SEND_PATH),
                             {QStringLiteral("--channel"), QStringLiteral("4242"), QStringLiteral("--relay"),
                              QStringLiteral("http://127.0.0.1:1"), QStringLiteral("--timeout"), QStringLiteral("2"),
                              QStringLiteral("--script"), kSale});
    EXPECT_EQ(send.exitCode, 1) << send.err.toStdString();
    // A complaint about a script line would name the file; without one, exit code 1 comes from the
    // delivery.
    EXPECT_EQ(send.err.indexOf("sale.jsonl:"), -1) << send.err.toStdString();
}

} // namespace
