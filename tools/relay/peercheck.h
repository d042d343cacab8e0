#pragma once
// Which Host and Origin headers the relay answers: a web page on the same machine must not
// reach it by a name of its own (DNS rebinding) or from its own origin.

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace relayprotocol {

// The host of a Host header ("name", "name:port", "[v6]:port"), without the port; nothing when
// the header is not shaped like one.
std::optional<QString> hostOfHeader(QByteArrayView header);

// True when `host` (no port) reaches the relay listening on `listening`: one of its addresses
// (any of this machine's when it listens on all), "localhost" when that is loopback, or one of
// `extraNames` (compared without regard to case).
bool isAllowedHost(const QString &host, const QHostAddress &listening, const QStringList &extraNames);

// True when a request with the Origin header `origin` (empty: none) may go on. Programs send
// none; a browser always does, and only the origins in `allowed` (exact, e.g.
// "https://pos.example") get through.
bool isAllowedOrigin(const QString &origin, const QStringList &allowed);

} // namespace relayprotocol
