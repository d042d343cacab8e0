/*
 * Translates between the JSON text on the wire and what the relay works with. Incoming text goes
 * through parseObject, which readClientMessage builds on to sort a message into a kind and pull
 * out its channel; the remaining functions check channel names or build the relay's own messages
 * as UTF-8 JSON. Failures come back as values with a one-line reason, and no state is kept between
 * calls.
 */
#include "relay/relayprotocol.h"

#include "base/jsonparse.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace relayprotocol {

namespace {

QByteArray serialized(const boost::json::object &message)
{
    return QByteArray::fromStdString(boost::json::serialize(message));
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

bool isValidChannelName(QStringView name)
{
    // The size counts UTF-16 units, which equals characters here because the loop below lets only
    // ASCII through.
    if (name.isEmpty() || name.size() > 164)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-' || u == '=' || u == '@' || u == ',' || u == '.' || u == ';';
        if (!ok)
            return false;
    }
    return true;
}

// The prefixes are matched with regard to case, so "Private-x" counts as an ordinary channel.
bool needsAuthorisation(QStringView name)
{
    return name.startsWith(u"private-") || name.startsWith(u"presence-");
}

std::optional<boost::json::object> parseObject(QByteArrayView text, QString *error)
{
    // The display reads frames with Boost.JSON's default depth (32), and so does the relay:
    // deeper events would be published only to be dropped there.
    const boost::json::parse_options options;
    std::error_code ec;
    boost::json::value value = parseJson(std::string_view(text.data(), std::size_t(text.size())), ec, {}, options);
    if (ec) {
        if (error)
            *error = QStringLiteral("not valid JSON (%1)").arg(QString::fromStdString(ec.message()));
        return std::nullopt;
    }
    // Valid JSON such as [1] or "text" parses without an error and is turned away only here.
    if (!value.is_object()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return std::move(value.as_object());
}

// The kind starts as Invalid and is set only once a message is understood, so an early return
// needs nothing but the error text. An unknown event name is not an error; it becomes Other.
ClientMessage readClientMessage(QByteArrayView text)
{
    ClientMessage result;
    QString why;
    const auto message = parseObject(text, &why);
    if (!message) {
        // Completes the reason from parseObject into a sentence, for example "message is not a
        // JSON object".
        result.error = QStringLiteral("message is ") + why;
        return result;
    }
    const boost::json::value *event = message->if_contains("event");
    if (!event || !event->is_string()) {
        result.error = QStringLiteral("message has no event name");
        return result;
    }
    const std::string_view name = event->as_string();
    if (name == "pusher:pong") {
        result.kind = ClientMessage::Kind::Pong;
    } else if (name == "pusher:ping") {
        result.kind = ClientMessage::Kind::Ping;
    } else if (name == "pusher:subscribe" || name == "pusher:unsubscribe") {
        // Clients send the data either as an object or as JSON text holding one.
        std::optional<boost::json::object> data;
        if (const boost::json::value *value = message->if_contains("data"); value && value->is_object()) {
            data = value->as_object();
        } else if (value && value->is_string()) {
            const boost::json::string &inner = value->as_string();
            // Text data is parsed a second time: "{\"channel\":\"a\"}" yields the same object as
            // {"channel":"a"}. A failure leaves `data` empty and is reported below as a missing
            // channel.
            data = parseObject(QByteArrayView(inner.data(), qsizetype(inner.size())));
        }
        // An empty `data` stands for a missing member, a wrong type and unreadable text alike, so
        // one check covers them together with an absent channel.
        const boost::json::value *channel = data ? data->if_contains("channel") : nullptr;
        if (!channel || !channel->is_string()) {
            result.error = QStringLiteral("%1 needs a channel name in its data")
                               .arg(QString::fromUtf8(name.data(), qsizetype(name.size())));
            return result;
        }
        const boost::json::string &channelName = channel->as_string();
        result.kind = name == "pusher:subscribe" ? ClientMessage::Kind::Subscribe : ClientMessage::Kind::Unsubscribe;
        result.channel = QString::fromUtf8(channelName.data(), qsizetype(channelName.size()));
    } else if (name.starts_with("client-")) {
        result.kind = ClientMessage::Kind::ClientEvent;
    } else {
        result.kind = ClientMessage::Kind::Other;
    }
    return result;
}

QByteArray connectionEstablished(const QString &socketId)
{
    // The data is itself JSON text, as the framing requires.
    const boost::json::object data{{"socket_id", utf8(socketId)},
                                   {"activity_timeout", ActivityTimeoutSeconds}};
    // Serializing `data` first makes it a string in the outer object, as in
    // "data":"{\"socket_id\":\"1.2\",...}".
    return serialized({{"event", "pusher:connection_established"},
                       {"data", boost::json::serialize(data)}});
}

QByteArray subscriptionSucceeded(const QString &channel)
{
    // The data is the two-character string "{}", not an empty object, unlike in ping() and pong().
    return serialized({{"event", "pusher_internal:subscription_succeeded"},
                       {"channel", utf8(channel)},
                       {"data", "{}"}});
}

QByteArray error(const QString &message, std::optional<int> code)
{
    boost::json::object data{{"message", utf8(message)}};
    // The member is written even without a code, so a reader finds "code":null rather than no
    // code.
    data["code"] = code ? boost::json::value(*code) : boost::json::value(nullptr);
    return serialized({{"event", "pusher:error"}, {"data", std::move(data)}});
}

QByteArray ping()
{
    return serialized({{"event", "pusher:ping"}, {"data", boost::json::object{}}});
}

QByteArray pong()
{
    return serialized({{"event", "pusher:pong"}, {"data", boost::json::object{}}});
}

} // namespace relayprotocol
