#include "link/framedecoder.h"

#include "base/jsonparse.h"

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

namespace json = boost::json;

namespace {

// What the frame held, read the way frames were read before any memory was kept.
json::value readAlone(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return parseJson(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// An orders update of `lines` lines whose texts and reals name the frame `tag`.
QString cartFrame(int lines, const std::string &tag)
{
    std::string text = R"({"orders":[)";
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        text += std::string(i ? "," : "") + R"({"id":")" + tag + "-" + n + R"(","count":1,"tempRate":0.9750000000000001,)"
                + R"("menu":{"name":"Flat White )" + tag + R"(","description":"made to order in our kitchen from )"
                + R"(seasonal ingredients","sale_price":)" + n + ".25},\"modifiers\":[]}";
    }
    return QString::fromStdString(text + R"(],"discount":")" + tag + "\"}");
}

TEST(FrameDecoder, ReadsEachFrameAsItsOwnTextSays)
{
    FrameDecoder decoder;
    // Big and small, in an order that grows, keeps and gives back the memory: no frame shows
    // anything of the one before it.
    const std::vector<QString> frames = {
        cartFrame(300, "a"), cartFrame(300, "b"), cartFrame(250, "c"), QStringLiteral(R"({"clear":true})"),
        cartFrame(400, "d"), QString::fromUtf8("{\"alert\":\"Caf\\u00e9 \u2615 \xf0\x9f\x98\x80 ok\"}"),
        QStringLiteral(R"({"alert":"lone )") + QChar(0xD83D) + QStringLiteral(R"( surrogate"})"),
        cartFrame(10, "e"), QStringLiteral(R"({})"),
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const json::object &object = decoder.decode(frames[i]);
        EXPECT_EQ(json::value(object), readAlone(frames[i])) << "frame " << i;
        decoder.release();
    }
}

TEST(FrameDecoder, RefusesWhatIsNotAJsonObjectWithTheChannelsMessage)
{
    const struct
    {
        QString text;
        std::string message;
    } cases[] = {
        {QStringLiteral("[1,2]"), "frame is not a JSON object but array"},
        {QStringLiteral("\"text\""), "frame is not a JSON object but string"},
        {QStringLiteral("{\"orders\":[1,"), "frame is not JSON: incomplete JSON"},
        {QStringLiteral("{} {}"), "frame is not JSON: extra data"},
        {QString(), "frame is not JSON: incomplete JSON"},
    };
    FrameDecoder decoder;
    for (const auto &c : cases) {
        decoder.decode(cartFrame(50, "before")); // a refused frame leaves nothing of this behind
        try {
            decoder.decode(c.text);
            ADD_FAILURE() << c.text.toStdString() << " was read";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text.toStdString();
        }
        EXPECT_EQ(json::value(decoder.decode(QStringLiteral(R"({"a":1})"))), readAlone(QStringLiteral(R"({"a":1})")));
    }
}

TEST(FrameDecoder, KeepsMemoryForARunOfBigFramesAndGivesItBackAfterASmallOne)
{
    FrameDecoder decoder;
    decoder.decode(cartFrame(500, "a"));
    decoder.release();
    const std::size_t kept = decoder.keptBytes();
    EXPECT_GT(kept, std::size_t(cartFrame(500, "a").size())) << "the text and its value are kept";

    // Frames of about that size fit in what is kept: nothing grows.
    for (const char *tag : {"b", "c"}) {
        decoder.decode(cartFrame(480, tag));
        decoder.release();
        EXPECT_EQ(decoder.keptBytes(), kept) << tag;
    }

    decoder.decode(QStringLiteral(R"({"clear":true})"));
    decoder.release();
    EXPECT_LT(decoder.keptBytes(), std::size_t(8 * 1024)) << "a cleared cart keeps no big blocks";

    // A quiet display gives back all it keeps, and the next big frame reads as ever.
    decoder.decode(cartFrame(500, "d"));
    decoder.giveBackKeptMemory();
    EXPECT_EQ(decoder.keptBytes(), 0u);
    const boost::json::object &again = decoder.decode(cartFrame(500, "e"));
    EXPECT_EQ(again.at("orders").as_array().size(), 500u);
}

TEST(FrameDecoder, KeepsNothingBeyondItsBound)
{
    const QString big = cartFrame(200, "a");
    FrameDecoder decoder(std::size_t(big.size())); // the text alone needs more than that
    EXPECT_EQ(json::value(decoder.decode(big)), readAlone(big));
    decoder.release();
    EXPECT_LE(decoder.keptBytes(), 2 * std::size_t(big.size()));
    EXPECT_EQ(json::value(decoder.decode(big)), readAlone(big));
}

} // namespace
