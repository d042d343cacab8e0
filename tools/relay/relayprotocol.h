#pragma once
// The relay's share of the channel framing: channel names, event bodies and the protocol
// messages the relay sends, as free functions shared by the relay and the POS sender.

#include <boost/json/object.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace relayprotocol {

// Close and error codes the relay uses (4000-4099: the client must not reconnect as is;
// 4200-4299: it may reconnect at once).
inline constexpr int ApplicationDoesNotExist = 4001;
inline constexpr int PathNotFound = 4005;
inline constexpr int UnsupportedProtocolVersion = 4007;
inline constexpr int Unauthorized = 4009;
inline constexpr int PongNotReceived = 4201;

// Seconds of client inactivity after which a client may ping the relay itself.
inline constexpr int ActivityTimeoutSeconds = 120;

// 1 to 164 characters from [A-Za-z0-9_-=@,.;].
bool isValidChannelName(QStringView name);

// Channels that need an authorisation the relay cannot give.
bool needsAuthorisation(QStringView name);

// Parses `text` as one JSON object. On failure returns nothing and, when `error` is given,
// sets it to one line saying why (not UTF-8, not JSON, not an object, nested deeper than the
// display reads: 32).
std::optional<boost::json::object> parseObject(QByteArrayView text, QString *error = nullptr);

// What one text message from a client asks of the relay.
struct ClientMessage
{
    enum class Kind { Invalid, Pong, Ping, Subscribe, Unsubscribe, ClientEvent, Other };
    Kind kind = Kind::Invalid;
    QString channel; // for Subscribe and Unsubscribe, not yet checked
    QString error;   // for Invalid: the text of the pusher:error answer
};
ClientMessage readClientMessage(QByteArrayView text);

QByteArray connectionEstablished(const QString &socketId);
QByteArray subscriptionSucceeded(const QString &channel);
// `code` absent is written as null, as for errors that do not close the connection.
QByteArray error(const QString &message, std::optional<int> code);
QByteArray ping();
QByteArray pong();

} // namespace relayprotocol
