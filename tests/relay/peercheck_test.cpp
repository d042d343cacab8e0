/*
 * Checks, from tables of cases, the two steps that decide whether a request was addressed to this
 * relay. hostOfHeader reduces the raw Host header to a bare name or to nothing, and isAllowedHost
 * compares such a name with the listening address and a list of extra names. Both are called
 * directly, without a server, and the tests share no state.
 */
#include "relay/peercheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(PeerCheck, TakesTheHostOutOfAHostHeader)
{
    struct Case
    {
        QByteArray header;
        std::optional<QString> host;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", QStringLiteral("127.0.0.1")},
        {"127.0.0.1:6002", QStringLiteral("127.0.0.1")},
        {"localhost:80", QStringLiteral("localhost")},
        {"[::1]:6001", QStringLiteral("::1")},
        {"[::1]", QStringLiteral("::1")},
        {"relay.store.example", QStringLiteral("relay.store.example")},
        {"", std::nullopt},
        {":6002", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {"127.0.0.1:x", std::nullopt},
        {"127.0.0.1:123456", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},
        {"user@127.0.0.1", std::nullopt},
        {"127.0.0.1/x", std::nullopt},
        {"a b", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        EXPECT_EQ(relayprotocol::hostOfHeader(c.header), c.host);
    }
}

TEST(PeerCheck, AllowsTheNamesOfTheListeningAddressOnly)
{
    struct Case
    {
        QString host;
        QHostAddress listening;
        bool allowed;
    };
    const QHostAddress loopback = QHostAddress::LocalHost;
    const QHostAddress lan(QStringLiteral("192.0.2.10"));
    // Whole names are compared, ignoring case, so "localhost.attacker.example" gains nothing from
    // its first label. The name localhost goes with a loopback or wildcard listener, not with the
    // LAN address.
    const std::vector<Case> cases = {
        {QStringLiteral("127.0.0.1"), loopback, true},
        {QStringLiteral("localhost"), loopback, true},
        {QStringLiteral("LOCALHOST"), loopback, true},
        {QStringLiteral("relay.store.example"), loopback, true}, // named by the option
        {QStringLiteral("RELAY.store.example"), loopback, true},
        {QStringLiteral("127.0.0.2"), loopback, false},
        {QStringLiteral("attacker.example"), loopback, false},
        {QStringLiteral("localhost.attacker.example"), loopback, false},
        {QStringLiteral("192.0.2.10"), lan, true},
        {QStringLiteral("192.0.2.11"), lan, false},
        {QStringLiteral("localhost"), lan, false},
        {QStringLiteral("127.0.0.1"), lan, false},
        // On every address: any of this machine's, of which loopback is always one.
        {QStringLiteral("127.0.0.1"), QHostAddress(QHostAddress::Any), true},
        {QStringLiteral("localhost"), QHostAddress(QHostAddress::AnyIPv4), true},
        {QStringLiteral("192.0.2.99"), QHostAddress(QHostAddress::Any), false},
        {QStringLiteral("attacker.example"), QHostAddress(QHostAddress::Any), false},
    };
    const QStringList extra = {QStringLiteral("relay.store.example")};
    for (const Case &c : cases) {
        SCOPED_TRACE((c.host + QStringLiteral(" on ") + c.listening.toString()).toStdString());
        EXPECT_EQ(relayprotocol::isAllowedHost(c.host, c.listening, extra), c.allowed);
    }
}

} // namespace
