/*
 * Decides whether a request's Host and Origin are ones the relay answers. hostOfHeader first
 * reduces a raw header to a bare host, which isAllowedHost then compares with the listening
 * address and the extra names; isAllowedOrigin is independent of both. The functions keep no
 * state.
 */
#include "relay/peercheck.h"

#include <QNetworkInterface>

namespace relayprotocol {

namespace {

bool isDigits(QByteArrayView text)
{
    // Five digits are enough for 65535; only the shape is checked, so "99999" passes.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The wildcard addresses count because a socket bound to them also takes loopback connections.
bool isLoopbackListening(const QHostAddress &listening)
{
    return listening.isLoopback() || listening == QHostAddress::Any || listening == QHostAddress::AnyIPv4
        || listening == QHostAddress::AnyIPv6;
}

} // namespace

std::optional<QString> hostOfHeader(QByteArrayView header)
{
    QByteArrayView host = header;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0)
            return std::nullopt;
        const QByteArrayView after = host.sliced(close + 1);
        if (!after.isEmpty() && !(after.front() == ':' && isDigits(after.sliced(1))))
            return std::nullopt;
        // For "[::1]:80" the bracket closes at index 4, so three characters from index 1 give
        // "::1".
        host = host.sliced(1, close - 1);
    } else if (const qsizetype colon = host.indexOf(':'); colon >= 0) {
        // A bare "::1" splits at its first colon, leaves ":1" as the port and is refused; "name:"
        // fails too.
        if (!isDigits(host.sliced(colon + 1)))
            return std::nullopt;
        host = host.first(colon);
    }
    // Catches an empty header as well as "[]" and ":80".
    if (host.isEmpty())
        return std::nullopt;
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == ':' || c == '_';
        if (!ok)
            return std::nullopt;
    }
    return QString::fromLatin1(host);
}

bool isAllowedHost(const QString &host, const QHostAddress &listening, const QStringList &extraNames)
{
    if (extraNames.contains(host, Qt::CaseInsensitive))
        return true;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return isLoopbackListening(listening);
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    if (listening == QHostAddress::Any || listening == QHostAddress::AnyIPv4 || listening == QHostAddress::AnyIPv6) {
        // Read on each call, so addresses gained or lost while the relay runs are taken into
        // account.
        const auto local = QNetworkInterface::allAddresses();
        for (const QHostAddress &candidate : local) {
            if (candidate.isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
                return true;
        }
        return false;
    }
    return listening.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
}

bool isAllowedOrigin(const QString &origin, const QStringList &allowed)
{
    return origin.isEmpty() || allowed.contains(origin);
}

} // namespace relayprotocol
