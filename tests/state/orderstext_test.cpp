// An orders update read straight from its text must be exactly what parsing the text and
// classifying the parsed event gives; what it does not read that way it must leave to that
// ordinary reading, which then says what is wrong.
#include "state/displayaction.h"

#include "orders/ticketobject.h"

#include "base/jsonparse.h"
#include "base/textform.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace json = boost::json;

namespace {

json::value optionalText(const std::optional<std::string> &text)
{
    return text ? json::value(*text) : json::value(nullptr);
}

// Everything an action carries that an orders update sets, as text (reals in their text form,
// non-finite ones by name, so two readings compare whole).
std::string actionText(const DisplayAction &action)
{
    const auto *update = std::get_if<action::OrdersUpdate>(&action.data);
    if (!update)
        return "action " + std::string(displayActionTypeName(action.type()));
    json::object out;
    json::array lines;
    for (const TicketObject &line : update->lines)
        lines.emplace_back(line.toJson());
    out["lines"] = std::move(lines);
    out["discount"] = optionalText(update->discount);
    out["surcharge"] = optionalText(update->surcharge);
    out["gratuity"] = optionalText(update->gratuity);
    return textform::textForm(out);
}

// What the display makes of the text the ordinary way: the action, or the error it refuses with.
std::string ordinaryReading(std::string_view text)
{
    try {
        const json::value event = parseJson(text);
        if (!event.is_object())
            return "not an object";
        return actionText(classifyEvent(event.get_object()));
    } catch (const std::exception &e) {
        return std::string("refused: ") + e.what();
    }
}

// Members of an object as text: each key (as written between the quotes) with its value.
using Members = std::vector<std::pair<std::string, std::string>>;

// `members` with `changes` made: a change of a key there replaces its value (an empty value
// takes the member out), one of a key not there comes first.
std::string objectText(Members members, const Members &changes)
{
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        const auto there = std::find_if(members.begin(), members.end(),
                                        [&](const auto &member) { return member.first == change->first; });
        if (there == members.end())
            members.insert(members.begin(), *change);
        else if (change->second.empty())
            members.erase(there);
        else
            there->second = change->second;
    }
    std::string text = "{";
    for (const auto &[key, value] : members)
        text += (text.size() > 1 ? ",\"" : "\"") + key + "\":" + value;
    return text + "}";
}

// A line as a POS sends it, with `changes` to the line and to its menu item.
std::string line(const std::string &id, const Members &changes = {}, const Members &menuChanges = {})
{
    const std::string menu = objectText({{"id", "7"}, {"name", R"("Flat White")"}, {"sale_price", "4.5"}, {"cost", "1.35"},
                                         {"photo", "null"}, {"created_at", R"("2024-03-02")"}},
                                        menuChanges);
    return objectText({{"id", "\"" + id + "\""}, {"count", "2"}, {"voidItem", "0"}, {"voidReason", "null"},
                       {"kitchenNote", "null"}, {"notePrice", "0"}, {"rateOfDiscount", "10"}, {"tempRate", "4.5"},
                       {"menu", menu}, {"size", R"([{"size_name":"Regular"}])"}, {"paidcount", "0"},
                       {"discountReason", "null"}, {"tag", "null"},
                       {"modifiers", R"([{"id":1,"quantity":2,"name":"Oat milk","price":0.8,"free_count":1}])"},
                       {"combo_name", "null"}, {"combo_batch_id", "null"}, {"combo_combined_price", "0"},
                       {"store_id", "512"}, {"promoId", "null"}, {"promo_name", "null"}},
                      changes);
}

// The text with its first `from` made `to`.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    return text.replace(text.find(from), from.size(), to);
}

std::string update(const std::vector<std::string> &lines, const std::string &after = R"(,"discount":"1.50")")
{
    std::string text = R"({"orders":[)";
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "," : "") + lines[i];
    return text + "]" + after + "}";
}

std::vector<std::string> manyLines(int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(R"({"id":"l)" + std::to_string(i) + R"(","count":1,"rateOfDiscount":0,"tempRate":1,)"
                        R"("menu":{"sale_price":1,"cost":0},"modifiers":[]})");
    return lines;
}

// A list of `count` numbers.
std::string numbers(int count)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(i);
    return text + "]";
}

// `count` lines, each on a promotion of its own.
std::vector<std::string> manyPromotions(int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(line("p" + std::to_string(i), {{"promoId", "\"promo" + std::to_string(i) + "\""}}));
    return lines;
}

} // namespace

TEST(ClassifyOrdersTextTest, ReadsWhatTheParsedUpdateGivesOrLeavesItToThatReading)
{
    std::vector<std::string> manyModifiers;
    for (int i = 0; i < 101; ++i)
        manyModifiers.push_back(R"({"id":1,"quantity":1,"name":"m","price":0.5})");
    std::string tooManyModifiers = "[";
    for (std::size_t i = 0; i < manyModifiers.size(); ++i)
        tooManyModifiers += (i ? "," : "") + manyModifiers[i];
    tooManyModifiers += "]";
    const std::string deepTag = std::string(40, '[') + std::string(40, ']');

    const struct
    {
        std::string text;
        bool read; // false: left to the ordinary reading
    } cases[] = {
        // What a POS sends, with the order-level amounts in every kind and members no event reads.
        {update({line("a"), line("b")}), true},
        {update({line("a")}, R"(,"discount":5,"surcharge":"2.5","gratuity":null,"staff":{"name":"Ann"})"), true},
        {update({line("a")}, R"(,"discount":{"x":1},"surcharge":[1],"gratuity":-3)"), true},
        {update({}, ""), true},
        {R"({"discount":"1","font":"big","orders":[]})", true},
        // Texts with escapes come in parts; keys too.
        {update({line(R"(a\"b\\c\u00e9\ud83d\ude00)", {{"kitchenNote", R"("no \"ice\"\n")"}})}), true},
        {update({line("a", {{"promo_name", ""}, {R"(promo_n\u0061me)", R"("Deal")"}})}), true},
        // Members no record reads are passed over, whatever they hold.
        {update({line("a", {{"extra", R"({"deep":[1,{"x":[true,null]}],"k":"v"})"}, {"more", "[[]]"}},
                      {{"allergens", R"(["nuts",{"level":2}])"}})}), true},
        // Values kept whole, and the lenient ones.
        {update({line("a", {{"tag", R"({"label":"Hot","colors":["red",1.5]})"},
                            {"order_meta", R"({"order_fee":{"description":" Fee "}})"},
                            {"size", ""}, {"size_name", R"("Large")"}, {"comboBatch", "7"}})}), true},
        {update({line("a", {{"voidReason", R"(["x",{"y":null}])"}, {"discountReason", "12.25"},
                            {"combo_batch_id", R"("")"}, {"combo_combined_price", R"("")"}, {"size", R"({"label":" L "})"}})}),
         true},
        {update({line("a", {{"modifiers", R"([{"id":1,"quantity":3,"name":"Shot","price":1,"freeCount":"2","discountRate":"12.5"},)"
                                          R"({"quantity":1,"price":2,"free_count":null,"freeCount":1,"discount_rate":1e3}])"}})}),
         true},
        // Reals read to the nearest double, integers and reals as the POS wrote them.
        {update({line("a", {{"tempRate", "0.1000000000000000055511151231257827"}, {"notePrice", "1e400"},
                            {"store_id", "-9223372036854775808"}, {"count", "12345678901234567890"}})}),
         true},
        // A cart at the limit is read, one line over it is left; so are add-ons.
        {update(manyLines(5000), ""), true},
        {update(manyLines(5001), ""), false},
        {update({line("a", {{"modifiers", tooManyModifiers}})}), false},
        {update(manyPromotions(100), ""), true},
        {update(manyPromotions(101), ""), false},
        // Other members that hold thousands of values belong to some other event: left early.
        {update({line("a")}, R"(,"staff":)" + numbers(4000)), true},
        {update({line("a")}, R"(,"staff":)" + numbers(5000)), false},
        // Another event, or one where the ordinary reading decides which member counts.
        {R"({"status":"Approved","orders":[]})", false},
        {R"({"orders":[],"event":"pusher:ping"})", false},
        {R"({"orders":[],"orders":[]})", false},
        {R"({"orders":[],"discount":1,"discount":2})", false},
        {R"({"orders":null,"discount":5})", false},
        {R"({"orders":{"a":1}})", false},
        {R"({"discount":5})", false},
        {update({replaced(line("a"), R"("id":"a")", R"("id":"a","id":"again")")}), false},
        {update({replaced(line("a"), R"("menu":{)", R"("menu":{"name":"twice",)")}), false},
        // Lines the ordinary reading refuses, which it then names.
        {update({line("a", {{"store_id", "1.5"}})}), false},
        {update({line("a", {{"paidcount", "18446744073709551615"}})}), false},
        {update({line("a", {{"combo_combined_price", R"("0")"}})}), false},
        {update({line("a"), line("b", {{"menu", ""}})}), false},
        {update({line("a"), line("b", {{"modifiers", ""}})}), false},
        {update({line("a"), line("b", {{"menu", "[]"}})}), false},
        {update({line("a", {{"modifiers", "[1]"}})}), false},
        {update({line("a", {{"modifiers", R"({"id":1})"}})}), false},
        {update({line("a"), "7"}), false},
        {update({line("a", {{"tag", deepTag}})}), false},
        // Not an orders update at all.
        {R"([{"orders":[]}])", false},
        {R"({"orders":[]} x)", false},
        {R"({"orders":[)", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 300));
        const std::optional<DisplayAction> read = classifyOrdersText(c.text);
        EXPECT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ(actionText(*read), ordinaryReading(c.text));
        }
    }
}

// Every orders update of the recorded sales is read straight from its text, as it reads parsed.
TEST(ClassifyOrdersTextTest, ReadsTheRecordedSales)
{
    QStringList scripts = QDir(QStringLiteral(CD_TEST_DATA_DIR "/events")).entryList({QStringLiteral("*.jsonl")});
    for (QString &script : scripts)
        script = QStringLiteral(CD_TEST_DATA_DIR "/events/") + script;
    scripts.append(QStringLiteral(CD_TEST_DATA_DIR "/../../demo/sale.jsonl"));
    int updates = 0;
    for (const QString &script : scripts) {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << script.toStdString();
        while (!file.atEnd()) {
            const std::string text = file.readLine().trimmed().toStdString();
            if (text.empty() || text.front() == '#' || text.find(R"("orders")") == std::string::npos)
                continue;
            SCOPED_TRACE(script.toStdString() + ": " + text.substr(0, 200));
            const std::string ordinary = ordinaryReading(text);
            const std::optional<DisplayAction> read = classifyOrdersText(text);
            // A recorded update the ordinary reading takes must be read the plain way too.
            if (ordinary.rfind("refused", 0) != 0 && ordinary != "action noop" && ordinary != "not an object") {
                ++updates;
                EXPECT_TRUE(read.has_value());
            }
            if (read) {
                EXPECT_EQ(actionText(*read), ordinary);
            }
        }
    }
    EXPECT_GT(updates, 20);
}

namespace {

// What the reading straight from the text gives, as text: its lines and the event's other
// members, or that it left the text.
std::string eventText(const std::optional<OrdersEventText> &event)
{
    if (!event)
        return "left";
    json::array lines;
    for (const TicketObject &line : event->lines)
        lines.emplace_back(line.toJson());
    return textform::textForm(json::object{{"lines", std::move(lines)}, {"others", event->others}});
}

} // namespace

// A big update is read in parts at once: whatever the text, the parts give what reading it in
// one piece gives, lines, order and other members alike, or leave it as that reading does.
TEST(ClassifyOrdersTextTest, ReadsAnUpdateInPartsAsInOnePiece)
{
    // Texts with brackets, commas and quotes in them, and long ones with escapes, so that the
    // list's elements are found across blocks of the text with and without backslashes.
    const std::string brackets = R"("[{]}},{\"id\":\"x\"}],[")";
    const std::string plainBrackets = R"("}]},{[{, ]]}}{ and more")";
    const std::string escapes = "\"" + std::string(70, 'a') + R"(\\\"},{\\)" + std::string(70, 'b') + R"(\u005d\"")";
    const std::string backslashes = "\"" + std::string(129, '\\').substr(1) + "\"";
    std::vector<std::string> noted;
    const std::string notes[] = {brackets, plainBrackets, escapes, backslashes};
    for (int i = 0; i < 16; ++i)
        noted.push_back(line("n" + std::to_string(i), {{"kitchenNote", notes[i % 4]}}));
    std::vector<std::string> spaced;
    for (int i = 0; i < 6; ++i)
        spaced.push_back("\n  " + line("s" + std::to_string(i)) + " \t");
    std::vector<std::string> badLater = manyLines(40);
    badLater[33] = line("bad", {{"store_id", "1.5"}});
    std::vector<std::string> notALine = manyLines(40);
    notALine[25] = "7";

    const struct
    {
        std::string text;
        bool inParts; // read in more than one part
    } cases[] = {
        {update(manyLines(300)), true},
        {update(noted), true},
        {update(spaced, " ,\"discount\" : 2 "), true},
        {R"({ "orders" : [)" + manyLines(3)[0] + " , " + manyLines(3)[1] + "\n]\n}", true},
        // The list is the event's own "orders", wherever it is and whatever else holds one.
        {R"({"discount":"1","staff":{"orders":[{"a":1},{"b":2}]},"orders":[)" + manyLines(5)[0] + "," + manyLines(5)[1] + "]}", true},
        {update(manyLines(8), R"(,"staff":{"orders":[{"a":1},{"b":2}]})"), true},
        {R"({"staff":{"orders":[{"a":1},{"b":2}]},"orders":[]})", false},
        {R"({"\u006frders":[)" + manyLines(2)[0] + "," + manyLines(2)[1] + "]}", false},
        // Left in parts as in one piece: a bad line late in the list, one that is not an
        // object, lists for lines, "orders" twice, more lines than a cart may have, and texts
        // that are not JSON.
        {update(badLater), false},
        {update(notALine), false},
        {R"({"orders":[[1],[2]]})", false},
        {update(manyLines(4), R"(,"orders":[])"), false},
        {update(manyLines(5001), ""), false},
        {update(manyLines(4)) + " x", false},
        {update(manyLines(4)).substr(0, 300), false},
        {replaced(update(manyLines(4)), R"("l2")", R"("l2)"), false},
        {replaced(update(manyLines(4)), "},{", "}{"), false},
        {replaced(update(manyLines(4)), "},{", "}],{"), false},
        {R"({"orders":[)" + manyLines(2)[0] + "," + manyLines(2)[1] + "}}", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 300));
        const std::string whole = eventText(readOrdersEventText(c.text, 1));
        for (std::size_t parts : {2, 3, 7, 64}) {
            std::size_t partsRead = 0;
            EXPECT_EQ(eventText(readOrdersEventText(c.text, parts, &partsRead)), whole) << parts << " parts";
            EXPECT_EQ(partsRead > 1, c.inParts) << parts << " parts, read in " << partsRead;
            EXPECT_EQ(eventText(readOrdersEventText(c.text, parts, nullptr, false)), whole) << parts << " parts here";
        }
    }
}

// The list's elements are found where they end, however the texts around them are written.
TEST(ClassifyOrdersTextTest, FindsTheListAndWhereItsElementsEnd)
{
    const std::string note = "\"" + std::string(100, 'x') + R"(\"}]\\)" + std::string(100, 'y') + "\"";
    const std::string text = R"({"a":{"orders":[{}]},"orders" : [{"k":)" + note + R"(},[1,{"b":"]"}] , 3,{}]})";
    const std::optional<OrdersListSpan> span = findOrdersList(text);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(text[span->open], '[');
    EXPECT_EQ(text.substr(span->close), "]}");
    ASSERT_EQ(span->elementEnds.size(), 3u);
    EXPECT_EQ(text.substr(span->elementEnds[0] - 1, 2), "\"}");
    EXPECT_EQ(text.substr(span->elementEnds[1] - 1, 3), "}] ");
    EXPECT_EQ(text.substr(span->elementEnds[2] - 1, 3), "{}]");

    for (const char *none : {"", "[]", R"({"discount":1})", R"({"orders":null})", R"({"orders":[1,2)", R"({"orders)",
                             R"({"orders":[{},{}}})"})
        EXPECT_FALSE(findOrdersList(none).has_value()) << none;
}
