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

bool needsAuthorisation(QStringView name)
{
    return name.startsWith(u"private-") || name.startsWith(u"presence-");
}

std::optional<boost::json::object> parseObject(QByteArrayView text, QString *error)
{
    boost::json::parse_options options;
    // Deep enough for any order a POS sends, shallow enough to keep a hostile body cheap.
    options.max_depth = 64;
    std::error_code ec;
    boost::json::value value = parseJson(std::string_view(text.data(), std::size_t(text.size())), ec, {}, options);
    if (ec) {
        if (error)
            *error = QStringLiteral("not valid JSON (%1)").arg(QString::fromStdString(ec.message()));
        return std::nullopt;
    }
    if (!value.is_object()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return std::move(value.as_object());
}

QByteArray connectionEstablished(const QString &socketId)
{
    // The data is itself JSON text, as the framing requires.
    const boost::json::object data{{"socket_id", utf8(socketId)},
                                   {"activity_timeout", ActivityTimeoutSeconds}};
    return serialized({{"event", "pusher:connection_established"},
                       {"data", boost::json::serialize(data)}});
}

QByteArray subscriptionSucceeded(const QString &channel)
{
    return serialized({{"event", "pusher_internal:subscription_succeeded"},
                       {"channel", utf8(channel)},
                       {"data", "{}"}});
}

QByteArray error(const QString &message, std::optional<int> code)
{
    boost::json::object data{{"message", utf8(message)}};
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
