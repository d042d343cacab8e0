#pragma once
// Where the display finds the back end: the relay address with its application key, and the
// REST base address. Build settings give the defaults; the environment can override them for
// development, tests and the demo.

#include <QString>
#include <QUrl>

#include <optional>

struct BackendSettings
{
    // Relay base address without path, e.g. "wss://relay.example.com" or "ws://127.0.0.1:6001".
    QUrl relayBase;
    // Application key: lower-case letters and digits.
    QString relayKey;
    // REST base override; empty means the flavour's own base address.
    QString restBase;

    // The address the channel client connects to: base + "/app/" + key, no query string.
    QUrl relayUrl() const;

    // Build-time defaults.
    static BackendSettings defaults();

    // Defaults overridden by CUSTOMER_DISPLAY_RELAY_URL, CUSTOMER_DISPLAY_RELAY_KEY and
    // CUSTOMER_DISPLAY_API_BASE when they are set and not empty.
    static BackendSettings fromEnvironment();

    // Empty when usable; otherwise one line saying what is wrong. Plain ws:// and http:// are
    // accepted only for loopback hosts.
    QString validate() const;
};

// True for "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString &host);
