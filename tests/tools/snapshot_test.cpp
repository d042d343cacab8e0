// The snapshot tool as scripts run it: a PNG of the requested size, the dialogs an event left
// open drawn over the screen, the cart's tile texts, where the cart's parts lie (the newest line
// in view at every window size), and refusals of bad input.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace json = boost::json;

namespace {

// A latte with a size, a free and a charged add-on; a discounted burger; a voided cake.
constexpr const char *kCart =
    R"(# a small cart
{"orders":[{"id":"t-1","count":2,"rateOfDiscount":0,"tempRate":4.5,"menu":{"id":101,"user_id":7,"name":"Flat White","sale_price":4.5,"cost":1.1},"size":[{"id":2,"size_name":"Regular","price":0}],"modifiers":[{"id":7,"quantity":2,"name":"Oat milk","price":0.8,"free_count":0},{"id":9,"quantity":1,"name":"Extra shot","price":1.0,"freeCount":1}]},{"id":"t-2","count":1,"rateOfDiscount":10,"tempRate":12,"menu":{"id":230,"name":"Classic Burger","sale_price":12,"cost":4.2},"modifiers":[],"discountReason":"Loyalty"},{"id":"t-3","count":1,"voidItem":1,"voidReason":"Changed order","rateOfDiscount":0,"tempRate":6,"menu":{"id":310,"name":"Cheesecake","sale_price":6,"cost":1.9},"modifiers":[]}],"discount":"1.00"}
{"_delay_ms": 1500}
)";

// An exit code of -1 remains when the tool did not start or finish, so it matches none of the
// codes the tests expect.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Gives each test its own folder for scripts and pictures, and runs the tool as a separate
// process. The folder and what is in it are removed with the fixture.
class SnapshotTool : public ::testing::Test
{
protected:
    // Blocks for up to 60 seconds; the tool needs nothing from this process, so no event loop has
    // to turn. A failed start, a crash or a timeout adds a failure and returns the default
    // ToolRun.
    ToolRun snapshot(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(SNAPSHOT_PATH), arguments);
        if (!process.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot start " << SNAPSHOT_PATH;
            return {};
        }
        process.closeWriteChannel();
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "snapshot did not finish normally";
            // A tool that hangs is ended and waited for, so that no process outlives the test and
            // its folder.
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // The size check catches a partial write. The file is closed on return, so the tool sees the
    // full content, and a second call with the same name replaces it.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return path;
    }

    // Draws one picture of the state after the script. When the tool wrote no readable file the
    // image is null, so callers check it or its size before they compare pixels.
    QImage draw(const QString &events, const QString &size)
    {
        // The counter gives each picture its own name, so a run that writes nothing cannot be
        // mistaken for an earlier success.
        const QString out = dir.filePath(QStringLiteral("shot-%1.png").arg(++shots));
        const ToolRun run = snapshot({QStringLiteral("--events"), events, QStringLiteral("--size"), size,
                                      QStringLiteral("--out"), out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QImage(out);
    }

    QTemporaryDir dir;
    int shots = 0;
};

// Share of pixels that differ between two pictures of the same size.
double differingShare(const QImage &a, const QImage &b)
{
    // Both go to one pixel format first, so that equal colours compare equal. The loops take their
    // bounds from the first picture: the second must have the same size, and neither may be empty,
    // as the result is divided by the pixel count.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            differing += left.pixel(x, y) != right.pixel(x, y);
    // For 960x540 the divisor is 518,400, so a share of 0.01 is 5,184 differing pixels. The width
    // is widened to 64 bits before the multiplication.
    return double(differing) / double(qint64(left.width()) * left.height());
}

TEST_F(SnapshotTool, drawsAPictureOfTheRequestedSize)
{
    const QString events = writeFile(QStringLiteral("cart.jsonl"), kCart);
    // One landscape and one portrait size, so that swapped width and height would show.
    for (const QSize size : {QSize(960, 540), QSize(540, 960)}) {
        SCOPED_TRACE(size.width());
        const QImage picture = draw(events, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), size);
        // Something was drawn: not one flat colour.
        QImage blank(picture.size(), picture.format());
        // Filled with the colour of the top left pixel; a picture of a single colour would differ
        // from it nowhere and give a share of 0.
        blank.fill(picture.pixel(0, 0));
        EXPECT_GT(differingShare(picture, blank), 0.01);
    }
}

TEST_F(SnapshotTool, drawsTheWeightDialogOverTheScreen)
{
    const QString cart = writeFile(QStringLiteral("cart.jsonl"), kCart);
    // The cart text ends with a line break, so the weight event becomes a line of its own. The two
    // scripts differ in nothing else, and so a difference between the pictures comes from that
    // event.
    const QString weighed = writeFile(QStringLiteral("weighed.jsonl"), QByteArray(kCart) + R"({"Weight":1.25,"price":4.99})" "\n");

    const QImage plain = draw(cart, QStringLiteral("960x540"));
    const QImage withDialog = draw(weighed, QStringLiteral("960x540"));

    ASSERT_EQ(plain.size(), withDialog.size());
    // The dialog covers the window: most of the cart is hidden, not a corner of it.
    EXPECT_GT(differingShare(plain, withDialog), 0.3);
}

TEST_F(SnapshotTool, printsTheTextsOfEveryCartLine)
{
    const QString events = writeFile(QStringLiteral("cart.jsonl"), kCart);

    const ToolRun run = snapshot({QStringLiteral("--events"), events, QStringLiteral("--texts")});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // With an error code the parser does not throw, so a failure can show the output that did not
    // parse.
    json::error_code error;
    const json::value texts = json::parse(run.out.toStdString(), error);
    ASSERT_FALSE(error) << run.out.toStdString();
    const json::array &tiles = texts.as_array();
    ASSERT_EQ(tiles.size(), 3u);

    const json::object &latte = tiles[0].as_object();
    EXPECT_EQ(latte.at("name"), "Flat White");
    EXPECT_EQ(latte.at("quantity"), "×2");
    // Compared as serialized text, which fixes the order of the chips and of their keys. Two oat
    // milks at 0.80 give $1.60; the extra shot has quantity 1 and a free count of 1, so it gets no
    // price chip, and neither does the size priced 0.
    EXPECT_EQ(json::serialize(latte.at("chips")),
              R"([{"kind":"accent","text":"Regular"},{"kind":"neutral","text":"Oat milk ×2"},)"
              R"({"kind":"price","text":"$1.60"},{"kind":"neutral","text":"Extra shot"}])");
    // 2 × 4.50 is 9.00: the 1.60 for oat milk is shown on its chip and not added here. Without a
    // discount the detail line is not struck through.
    EXPECT_EQ(latte.at("amount"), "$9.00");
    EXPECT_EQ(latte.at("amountDetail"), "2 × $4.50");
    EXPECT_EQ(latte.at("amountDetailStruck"), false);

    const json::object &burger = tiles[1].as_object();
    // 10 percent off 12.00 leaves 10.80; the price before the discount moves to the detail line
    // and is struck through.
    EXPECT_EQ(burger.at("amount"), "$10.80");
    EXPECT_EQ(burger.at("amountDetail"), "$12.00");
    EXPECT_EQ(burger.at("amountDetailStruck"), true);

    const json::object &cake = tiles[2].as_object();
    EXPECT_EQ(cake.at("voided"), true);
    EXPECT_EQ(cake.at("amountKind"), "close");
    EXPECT_EQ(cake.at("voidReason"), "Changed order");
}

// A cart of `lines` lines; with `fullChips` each line carries labels for about four chip lines,
// with `twoModifiers` one line of chips and the cart a surcharge and a gratuity.
std::string cart(int lines, bool fullChips = false, bool newestVoided = false, int feesAtEnd = 0, bool twoModifiers = false)
{
    // Builds a one-line event by hand, so the commas and brackets below must balance in each
    // combination of the flags. It ends with a line break, which lets a caller join several events
    // into one script.
    std::string text = R"({"orders":[)";
    for (int i = 0; i < lines; ++i) {
        // The last `feesAtEnd` lines are fees: with 18 lines and 2 fees, those with index 16 and
        // 17. The fee mark itself is the `order_meta` object added further down.
        const bool fee = i >= lines - feesAtEnd;
        const bool voided = newestVoided && i == lines - 1;
        const std::string price = std::to_string(2.5 + i % 7);
        text += (i ? "," : "") + std::string(R"({"id":"l)") + std::to_string(i) + R"(","count":)"
                + std::to_string(1 + i % 3) + R"(,"voidItem":)" + (voided ? "1" : "0") + R"(,"tempRate":)" + price
                + R"(,"rateOfDiscount":)" + (fullChips ? "10" : "0") + R"(,"menu":{"name":")"
                + (fee ? "Service fee " : "Item number ") + std::to_string(i) + R"(","sale_price":)" + price
                + R"(,"cost":1},"size":[{"size_name":"Regular","price":0}])";
        if (fee)
            text += R"(,"order_meta":{"order_fee":{"description":"For parties of eight or more"}})";
        if (voided)
            text += R"(,"voidReason":"Customer changed mind")";
        text += R"(,"modifiers":[)";
        // The flag is part of the loop condition: without `fullChips` no modifier is written and
        // the array stays empty unless `twoModifiers` fills it.
        for (int m = 0; fullChips && m < 9; ++m)
            text += (m ? "," : "") + std::string(R"({"name":"Modifier )") + std::to_string(m)
                    + R"( with a longer name","quantity":2,"price":0.8})";
        if (twoModifiers)
            text += R"({"name":"Oat milk","quantity":2,"price":0.8},{"name":"Extra shot","quantity":1,"price":1,"freeCount":1})";
        text += "]";
        if (fullChips)
            text += R"(,"kitchenNote":"No onions please, and the sauce on the side","notePrice":1,"discountReason":"Staff")";
        text += "}";
    }
    // Every total the footer can list with two modifiers: the footer then takes its height as
    // the first cart's page is made.
    return text + (twoModifiers ? R"(],"discount":"2.00","surcharge":"0.50","gratuity":"3.00"})" "\n" : R"(],"discount":"1.00"})" "\n");
}

// Every role of the font override table at 40, the largest a text is ever drawn.
std::string biggestFonts()
{
    const char *keys[] = {"checkoutTitle", "subTotalLabel", "subTotalValue", "totalLabel", "totalValue",
                          "discountLabel", "discountValue", "itemDiscountLabel", "itemDiscountValue",
                          "surchargeLabel", "surchargeValue", "gratuityLabel", "gratuityValue",
                          "totalLabelBold", "totalValueBold", "promoTitle", "promoLine", "promoSaved",
                          "itemName", "itemQty", "itemAmount", "itemSize", "modifierLine", "modifierPrice",
                          "tagName", "kitchenNote", "kitchenNotePrice", "promoName", "discountReason",
                          "itemDiscount", "comboName", "comboPrice", "voidReason"};
    // One event on one line, meant to stand before a cart in a script so that the sizes are set
    // when the cart arrives.
    std::string text = R"({"font":{)";
    // The first key follows the opening brace directly and later ones need a comma, which the last
    // character written so far decides.
    for (const char *key : keys)
        text += (text.back() == '{' ? "\"" : ",\"") + std::string(key) + "\":40";
    return text + "}}\n";
}

// Accepts a JSON integer as well as a fraction: a coordinate may be printed as 12 or 12.5. A
// missing key throws and so fails the test.
double number(const json::object &rect, const char *key)
{
    return rect.at(key).to_number<double>();
}

// The chips of one tile lie within it, none over another.
void expectChipsApart(const json::object &tile)
{
    SCOPED_TRACE("tile " + json::serialize(tile.at("index")));
    // Turns position and size into left, top, right and bottom, the order in which the indexes 0
    // to 3 are used below. Tile and chips are compared directly, so their positions must share one
    // origin.
    const auto edges = [](const json::object &rect) {
        const double x = number(rect, "x");
        const double y = number(rect, "y");
        return std::array<double, 4>{x, y, x + number(rect, "width"), y + number(rect, "height")};
    };
    const auto box = edges(tile);
    const json::array &chips = tile.at("chips").as_array();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const auto chip = edges(chips[i].as_object());
        // Half a pixel of slack on each side allows for fractional layout positions.
        EXPECT_TRUE(chip[0] >= box[0] - 0.5 && chip[1] >= box[1] - 0.5 && chip[2] <= box[2] + 0.5
                    && chip[3] <= box[3] + 0.5)
            << "chip " << i << " outside its tile: " << json::serialize(chips[i]);
        // Compares with the earlier chips alone, so a pair is looked at once: four chips make six
        // pairs.
        for (std::size_t j = 0; j < i; ++j) {
            const auto other = edges(chips[j].as_object());
            // Two rectangles are apart when one ends before the other begins, across or down. A
            // chip from 0 to 50 and its neighbour from 50 to 90 touch and still pass.
            const bool apart = chip[2] <= other[0] + 0.5 || other[2] <= chip[0] + 0.5 || chip[3] <= other[1] + 0.5
                               || other[3] <= chip[1] + 0.5;
            EXPECT_TRUE(apart) << "chips " << j << " and " << i << " overlap: " << json::serialize(chips[j]) << " "
                               << json::serialize(chips[i]);
        }
    }
}

// The newest line of the cart is wholly inside the list's viewport, the list rests at its end
// (no blank band under the newest line once the list scrolls), every tile's chips are laid out
// (a tile taller than the viewport once stayed unlaid-out, its chips in a heap), and nothing of
// the promotions and totals lies above the header's line, at every window size.
TEST_F(SnapshotTool, theNewestLineIsInViewAndTheLayoutHolds)
{
    struct Script
    {
        const char *what;
        std::string events;
        // The lines left after the last event of the script: the entry with 60 lines and then 18
        // expects 18, as the second cart replaces the first.
        int lines;
        // Runs at each size: the list that showed only its newest tile did so in about one run
        // in five.
        int runs = 1;
    };
    const std::vector<Script> scripts = {
        {"one line", cart(1), 1},
        {"18 lines ending in two fees", cart(18, false, false, 2), 18},
        {"60 lines, the newest voided", cart(60, false, true), 60},
        {"60 lines of two modifiers and every total, the newest voided", cart(60, false, true, 0, true), 60, 5},
        {"500 lines", cart(500), 500},
        {"18 lines of four chip lines each", cart(18, true), 18},
        {"60 lines, then 18", cart(60, false, true) + cart(18), 18},
        {"every font at 40, 60 lines, the newest voided", biggestFonts() + cart(60, false, true), 60},
    };
    // Three landscape sizes and a portrait one; the smallest leaves the list the least height.
    const char *sizes[] = {"1920x1080", "1280x800", "1080x1920", "800x480"};
    for (std::size_t s = 0; s < scripts.size(); ++s) {
        const Script &script = scripts[s];
        // Written once for a script and read again at each size and repeat. The index in the name
        // keeps the scripts apart for a look at a failing one.
        const QString events = writeFile(QStringLiteral("probe-%1.jsonl").arg(s), QByteArray::fromStdString(script.events));
        // Goes through the four sizes in turn, `runs` times over. A script with 5 runs takes 20
        // snapshots and the other seven take 4 each, 48 in total.
        for (int r = 0; r < script.runs * int(std::size(sizes)); ++r) {
            const char *size = sizes[r % std::size(sizes)];
            SCOPED_TRACE(std::string(script.what) + " at " + size);
            const ToolRun run = snapshot({QStringLiteral("--events"), events, QStringLiteral("--size"),
                                          QString::fromLatin1(size), QStringLiteral("--geometry")});
            // An ASSERT ends the whole test, remaining scripts included; the EXPECT checks further
            // down let it go on and collect failures.
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            json::error_code error;
            const json::value geometry = json::parse(run.out.toStdString(), error);
            ASSERT_FALSE(error) << run.out.toStdString();
            const json::object &parts = geometry.as_object();
            ASSERT_TRUE(parts.at("list").is_object()) << run.out.toStdString();
            const json::object &list = parts.at("list").as_object();
            // Makes sure that the list holds the final cart before positions are judged; with old
            // lines still in it the newest index would be wrong.
            EXPECT_EQ(list.at("count"), script.lines);
            const double top = number(list, "y");
            const double bottom = top + number(list, "height");

            const json::array &tiles = parts.at("tiles").as_array();
            // Looked up by index, not by place in the array, since a list need not have made a
            // tile for each line. Of 500 lines the newest has index 499.
            const auto newest = std::find_if(tiles.begin(), tiles.end(), [&](const json::value &tile) {
                return tile.at("index") == script.lines - 1;
            });
            // Has to stop here, because the iterator is dereferenced next.
            ASSERT_NE(newest, tiles.end()) << "the newest tile is not made: " << run.out.toStdString();
            const double newestTop = number(newest->as_object(), "y");
            const double newestBottom = newestTop + number(newest->as_object(), "height");
            // A tile taller than the viewport shows its end, as the list rests at its end.
            if (newestBottom - newestTop <= bottom - top) {
                EXPECT_GE(newestTop, top - 0.5) << run.out.toStdString();
            }
            // Holds for a tile of any height: the end of the newest line may not lie under the
            // bottom of the viewport.
            EXPECT_LE(newestBottom, bottom + 0.5) << run.out.toStdString();
            // Scrolled from its top. The top is the list's origin, which is not always 0: a list
            // put at its end before its tiles exist places its origin from estimated heights.
            if (list.at("contentY").to_number<double>() - list.at("originY").to_number<double>() > 0.5) {
                EXPECT_NEAR(newestBottom, bottom, 0.5) << "scrolled past its end: " << run.out.toStdString();
                // And its view is full: a tile at its top, and each tile's next right under it
                // (a list put at its end as it was made once showed only its newest tile).
                std::vector<std::pair<double, double>> spans;
                for (const json::value &tile : tiles)
                    spans.emplace_back(number(tile.as_object(), "y"), number(tile.as_object(), "y") + number(tile.as_object(), "height"));
                // Sorted by top edge, so that neighbours in the vector are neighbours on screen
                // whatever order the tool printed them in.
                std::sort(spans.begin(), spans.end());
                ASSERT_FALSE(spans.empty());
                // The first tile may begin above the viewport, partly scrolled away, but not below
                // its top edge. Together with the gap check and the newest tile resting at the
                // bottom, this shows that tiles fill the whole height.
                EXPECT_LE(spans.front().first, top + 0.5) << "a blank band above the first tile: " << run.out.toStdString();
                for (std::size_t i = 1; i < spans.size(); ++i)
                    EXPECT_NEAR(spans[i].first, spans[i - 1].second, 0.5) << "a gap between tiles: " << run.out.toStdString();
            }
            for (const json::value &tile : tiles)
                expectChipsApart(tile.as_object());

            // The line under the header serves as the upper limit where it is shown, and the
            // summary bar takes its place otherwise. Both keys have to be in the output, since
            // at() throws on a missing one.
            const json::value &rule = parts.at(parts.at("headerRule").is_object() ? "headerRule" : "summaryBar");
            ASSERT_TRUE(rule.is_object()) << run.out.toStdString();
            const double ruleBottom = number(rule.as_object(), "y") + number(rule.as_object(), "height");
            const json::object &footer = parts.at("footer").as_object();
            // The footer and the list are each held against the same limit, so neither can grow up
            // into the header when many totals or large fonts need room.
            EXPECT_GE(number(footer, "y"), ruleBottom - 0.5) << run.out.toStdString();
            EXPECT_GE(top, ruleBottom - 0.5);
            // Element 1 of `window` is the height, 480 at 800x480. The footer must end within it,
            // here without the half pixel of slack.
            EXPECT_LE(number(footer, "y") + number(footer, "height"), parts.at("window").as_array().at(1).to_number<double>());
        }
    }
}

TEST_F(SnapshotTool, refusesBadInputAndDrawsNothing)
{
    const QString good = writeFile(QStringLiteral("good.jsonl"), kCart);
    const QString bad = writeFile(QStringLiteral("bad.jsonl"), QByteArray(kCart) + "{\"orders\":\"x\"}\n");
    // Shared by the cases that ask for a picture. It must not exist after any of them, so a bad
    // script has to be noticed before the file is written.
    const QString out = dir.filePath(QStringLiteral("refused.png"));
    struct Case
    {
        const char *what;
        QStringList arguments;
        // The cases expect 1 for a script that cannot be read or has a rejected line, and 2 for
        // arguments the tool cannot use.
        int exitCode;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"a rejected line", {QStringLiteral("--events"), bad, QStringLiteral("--out"), out}, 1, "bad.jsonl:4:"},
        {"a missing script", {QStringLiteral("--events"), dir.filePath(QStringLiteral("none.jsonl")), QStringLiteral("--out"), out}, 1, "cannot read"},
        {"a size without height", {QStringLiteral("--events"), good, QStringLiteral("--size"), QStringLiteral("1920"), QStringLiteral("--out"), out}, 2, "--size"},
        {"a zero size", {QStringLiteral("--events"), good, QStringLiteral("--size"), QStringLiteral("0x10"), QStringLiteral("--out"), out}, 2, "--size"},
        {"nothing to do", {QStringLiteral("--events"), good}, 2, "nothing to do"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = snapshot(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The text may stand anywhere in the error output, so the words around it can change
        // without breaking the test.
        EXPECT_NE(run.err.indexOf(c.message), -1) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// A hosted payment with a long address, as payment gateways hand them out.
constexpr const char *kHostedPayment =
    R"({"HOSTED_PAYMENT_QR":{"url":"https://pay.example.com/checkout/session/cs_live_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ?locale=en-NZ&amount=4250","gateway":"Acme Pay","currency":"nzd"}})";

TEST_F(SnapshotTool, theHostedQrCodeDecodesToTheSentAddress)
{
    // The cart comes first so that there is an amount to pay when the payment event arrives.
    const QString events = writeFile(QStringLiteral("hosted.jsonl"), QByteArray(kCart) + kHostedPayment + "\n");
    // The largest and the smallest landscape size: the code has to stay readable for a scanner
    // even where its squares are drawn small.
    for (const QString &size : {QStringLiteral("1920x1080"), QStringLiteral("800x480")}) {
        SCOPED_TRACE(size.toStdString());
        const QString out = dir.filePath(QStringLiteral("hosted-%1.png").arg(size));
        const ToolRun run = snapshot({QStringLiteral("--events"), events, QStringLiteral("--size"), size,
                                      QStringLiteral("--out"), out});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QProcess zbar;
        // `--raw` leaves out the symbol type that zbarimg puts before the data, and `-q` keeps its
        // summary out.
        zbar.start(QStringLiteral(ZBARIMG_PATH), {QStringLiteral("--raw"), QStringLiteral("-q"), out});
        // Also false when the program could not be started, so a missing installation ends here
        // with the hint and not in a confusing comparison.
        ASSERT_TRUE(zbar.waitForFinished(30000)) << "zbarimg (zbar-tools, installed by scripts/setup) did not run";
        // The output ends with a line break, which trimming takes off. Query string and ampersand
        // must survive, as a phone opens exactly what it decodes.
        EXPECT_EQ(zbar.readAllStandardOutput().trimmed().toStdString(),
                  "https://pay.example.com/checkout/session/cs_live_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ?locale=en-NZ&amount=4250");
    }
}

TEST_F(SnapshotTool, printsThePaymentScreensTexts)
{
    // Each case plays the cart and one payment event. The subtotal of 21.40 is 9.00 for the
    // coffees, 1.60 for oat milk and 10.80 for the discounted burger; the voided cake adds
    // nothing. The cart discount of 1.00 leaves the 20.40 that the cases show as total or amount.
    const struct
    {
        const char *what;
        QByteArray event;
        // The expected output as JSON. The raw strings use the delimiter `j` because a text such
        // as `Tax (Includes)` followed by a quote would end a plain one early.
        const char *texts;
    } cases[] = {
        {"approved with change due", R"j({"status":"Payment Successful","message":"Change $5.00","type":"Card"})j",
         R"j({"payment":{"form":"regular","statusClass":"approved","chip":"CARD PAYMENT","heading":"Transaction Successful",)j"
         R"j("explanation":"Thank you for your purchase","rows":[["Sub Total","$21.40"],["Item discount","-$1.20"],)j"
         R"j(["Discount","-$1.00"],["Tax (Includes)","$2.79"]],"total":["Total Paid","$20.40"],"message":null,"notice":null,)j"
         R"j("balance":{"kind":"change","label":"Change Due","text":"$5.00"}}})j"},
        {"declined", R"j({"status":"payment declined","message":"Declined by bank","type":"Card"})j",
         R"j({"payment":{"form":"regular","statusClass":"failure","chip":"CARD PAYMENT","heading":"Transaction Declined",)j"
         R"j("explanation":"Please try again or use another payment method.","rows":[],"total":["Amount Due","$20.40"],)j"
         R"j("message":null,"notice":"Waiting for a new payment attempt…",)j"
         R"j("balance":{"kind":"message","label":"","text":"Declined by bank"}}})j"},
        {"processing", R"j({"alert":"Please continue to make payment on the EFTPOS machine"})j",
         R"j({"payment":{"form":"regular","statusClass":"processing","chip":"PAYMENT","heading":"Payment Processing",)j"
         R"j("explanation":"Please follow the instructions on the payment terminal.","rows":[["Payment Amount","$20.40"]],)j"
         R"j("total":null,"message":"Please continue to make payment on the EFTPOS machine","notice":null,"balance":null}})j"},
        {"hosted", kHostedPayment,
         R"j({"payment":{"form":"hosted","title":"Pay with Acme Pay","subtitle":"Scan the QR code with your phone to pay",)j"
         R"j("amountCaption":"AMOUNT DUE","amount":"20.40 NZD","spread":null,)j"
         R"j("qrPayload":"https://pay.example.com/checkout/session/cs_live_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ?locale=en-NZ&amount=4250"}})j"},
        {"crypto", R"j({"PAY_IT_NOW_QR":"https://wallet.example/qr/77.png"})j",
         R"j({"payment":{"form":"crypto","title":"Pay with Crypto","subtitle":"Scan the code with your wallet app",)j"
         R"j("amountCaption":"AMOUNT DUE","amount":"$20.40","spread":["Subtotal $21.40","Tax incl. $2.79"],)j"
         R"j("qrPayload":"https://wallet.example/qr/77.png"}})j"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for each case, so a payment starts from a fresh cart and
        // not from the payment before it.
        const QString events = writeFile(QStringLiteral("payment.jsonl"), QByteArray(kCart) + c.event + "\n");
        const ToolRun run = snapshot({QStringLiteral("--events"), events, QStringLiteral("--texts")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Compares parsed values, so spacing and the order of keys do not matter, while the order
        // of the rows does. Output that is not JSON makes the parser throw, which fails the test.
        EXPECT_EQ(json::parse(run.out.toStdString()), json::parse(c.texts)) << run.out.toStdString();
    }
}

} // namespace
