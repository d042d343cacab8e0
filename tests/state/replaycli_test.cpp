// The replay tool as a person runs it: arguments, one JSON object on standard output, the
// debug log on standard error, the settings folder it leaves behind.
#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// The exit code stays -1 when the tool could not be started or did not end normally, which matches
// none of the codes 0, 1 and 2 the tests expect.
struct ReplayRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the tool to its end and collects both streams. Problems are reported with ADD_FAILURE and
// an empty result, because the ASSERT macros can't be used in a function that returns a value.
ReplayRun runReplay(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(CD_REPLAY_BINARY), arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << CD_REPLAY_BINARY;
        return {};
    }
    process.write(input);
    // Closing the channel gives the child its end of input, even when `input` is empty. Without it
    // a run reading standard input would wait for more until the timeout below.
    process.closeWriteChannel();
    // The exit status is checked as well as the wait, since a crashed process also counts as
    // finished and its exit code means nothing.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "replay did not finish normally";
        process.kill();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Replaces what the file held and returns false if it can't be opened or takes fewer bytes than
// given. The file closes on return, so the content is written out before the tool is started.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Drops empty pieces, so the newline that ends the text doesn't add a last empty entry.
std::vector<std::string> lines(const QByteArray &text)
{
    std::vector<std::string> out;
    for (const QByteArray &line : text.split('\n'))
        if (!line.isEmpty())
            out.push_back(line.toStdString());
    return out;
}

TEST(ReplayTool, printsOneJsonObjectAndTheDebugLogAndKeepsTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("sale.jsonl"));
    // The third line is broken on purpose between good ones: the run must still exit with 0 and
    // apply the font and weight events after it.
    ASSERT_TRUE(writeFile(script, R"(# store 42 through the menu item
{"orders":[{"id":"t-1","count":1,"rateOfDiscount":0,"tempRate":2.5,"menu":{"user_id":42,"name":"Tea","sale_price":2.5,"cost":0.2},"modifiers":[]}],"discount":"0.5"}
this is not json
{"font":{"itemName":18}}
{"Weight":1.25,"price":4.5}
)"));
    // Only a path at this point; the folder isn't created here, so the tool has to make it before
    // it can store anything.
    const QString settings = dir.filePath(QStringLiteral("settings"));

    const ReplayRun run = runReplay({QStringLiteral("--settings"), settings, script});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(run.out.endsWith('\n'));
    EXPECT_EQ(run.out.count('\n'), 1) << "one line of output";
    const json::object output = json::parse(run.out.toStdString()).as_object();

    // Every documented key, in the documented order.
    std::vector<std::string> keys;
    // Boost.JSON objects iterate in insertion order, so the collected keys show the order in which
    // the tool printed them.
    for (const auto &member : output)
        keys.emplace_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "cartLines", "discount", "surcharge", "gratuity", "itemDiscountTotal", "promoSummary",
                        "cachedTotalSum", "cachedTax", "cachedWholeTotal", "totalQuantity", "showPaymentScreen",
                        "paymentType", "paymentStatusText", "paymentMessage", "qrData", "hostedPaymentUrl",
                        "hostedPaymentGateway", "hostedPaymentCurrency", "pairingCode", "currentStoreId",
                        "connectionStatus", "currentWeight", "weightPrice", "showLogo", "fontOverrides",
                        "shopLogoUrl", "appliedImageStoreId", "effects"}));
    // Effects appear in script order: the orders line gives the first two, then the font, then the
    // weight with its price.
    EXPECT_EQ(output.at("effects"), (json::array{"write RES_ID 42", "getImages",
                                                 R"(write FONT_CONFIG {"itemName":"18.0"})",
                                                 "openWeightDialog 1.25 4.5"}));
    EXPECT_EQ(output.at("currentStoreId"), "42");
    EXPECT_EQ(output.at("paymentType"), nullptr) << "a field holding nothing is null";

    // Reals as people write them, never in the serializer's exponent form.
    const QString text = QString::fromUtf8(run.out);
    // Checked on the raw text, because parsing would turn 2.0 and 2E0 into the same number. The
    // value is one tea at 2.5 less the discount of 0.5.
    EXPECT_TRUE(text.contains(QLatin1String(R"("cachedWholeTotal":2.0,)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(R"("currentWeight":1.25,)")));
    EXPECT_TRUE(text.contains(QLatin1String(R"("fontOverrides":{"itemName":18.0})")));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[0-9][eE][-+]?[0-9]"))));

    // The comment that opens the script counts as a line, which makes the bad one number 3.
    EXPECT_EQ(lines(run.err), (std::vector<std::string>{"writing terminal id 42", "line 3: not JSON: syntax error"}));

    QFile stored(QDir(settings).filePath(QStringLiteral("CustomerDisplay.gs")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const json::object storedMap = json::parse(stored.readAll().toStdString()).as_object();
    EXPECT_EQ(storedMap.at("RES_ID"), "42");
    // The store keeps the size as the string "18.0", while `fontOverrides` in the output above
    // holds a bare number.
    EXPECT_EQ(storedMap.at("FONT_CONFIG"), (json::object{{"itemName", "18.0"}}));
}

TEST(ReplayTool, readsStandardInputWithATemporaryStore)
{
    const ReplayRun run = runReplay({QStringLiteral("-")}, "{\"alert\":\"Paper low\"}\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const json::object output = json::parse(run.out.toStdString()).as_object();
    EXPECT_EQ(output.at("paymentMessage"), "Paper low");
    // An alert is expected to bring up the payment screen as well as set the message.
    EXPECT_EQ(output.at("showPaymentScreen"), true);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// Exit code 2 stands for wrong arguments, 1 for a script or folder that can't be used. Either way
// standard output must stay empty, so a caller never gets half a result.
TEST(ReplayTool, refusesToRunWithoutAUsableScriptOrSettingsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("ok.jsonl"));
    ASSERT_TRUE(writeFile(script, "{\"clear\":true}\n"));
    // No folder can be created beneath a regular file, whatever rights the user has, so the last
    // case fails the same way on each machine.
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(writeFile(plainFile, "x"));

    const struct
    {
        const char *name;
        QStringList arguments;
        int exitCode;
        // Only a part of the expected error text, matched anywhere in standard error, so paths and
        // other wording around it may vary.
        const char *message;
    } cases[] = {
        {"no script", {}, 2, "expected one script"},
        {"two scripts", {script, script}, 2, "expected one script"},
        {"unknown option", {QStringLiteral("--fast"), script}, 2, "fast"},
        {"missing script", {dir.filePath(QStringLiteral("missing.jsonl"))}, 1, "cannot read"},
        {"settings folder is a file", {QStringLiteral("--settings"), plainFile + QStringLiteral("/sub"), script}, 1, "settings:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReplayRun run = runReplay(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
}

} // namespace
