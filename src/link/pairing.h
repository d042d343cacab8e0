#pragma once

#include "link/displaychannel.h"
#include "link/pendingtimer.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The display code the host hands over in the environment variable SECOND_DISPLAY_CODE; none
// when it is absent or empty. Never fails.
std::optional<std::string> getIdFromPlatformChannel();

// A pairing code drawn uniformly from 0 to 9,999,999 with the system's secure generator: the
// code names the display's channel, so it must not be guessable from earlier draws.
quint32 drawPairingCode();

// Where pairing finds a code: the host first, a fresh draw when neither host nor settings give one.
struct PairingSources
{
    std::function<std::optional<std::string>()> hostCode = getIdFromPlatformChannel;
    std::function<quint32()> drawCode = drawPairingCode;
};

// What pairing needs from the rest of the display; the composition wires them to the state and
// the settings.
struct PairingPorts
{
    // The code kept in the settings, if any.
    std::function<std::optional<std::string>()> storedCode;
    // The store the display was last bound to; "" for none.
    std::function<std::string()> storedStore;
    // The code is settled and the stored store read: show and keep the code, load the store.
    std::function<void(const std::string &code, const std::string &storeId)> settled;
    // Closes the dialog on top, if one is open.
    std::function<void()> closeTopmostDialog;
    DisplayChannel::EventSink events;
    // When given, the channel reads frames ahead with it on a thread of its own (see
    // DisplayChannel::readAhead), and `events` is not called.
    DisplayChannel::EventReader read;
    // With `read`: reads a frame's text before it is parsed, where it can do so for less.
    DisplayChannel::TextReader readText;
    DisplayChannel::StatusSink status;
};

// Pairing and the channel of one display; main owns it.
class LinkService
{
public:
    LinkService(PairingPorts ports, QUrl relayUrl, Scheduler &scheduler, PairingSources sources = PairingSources(),
                RelayClient::Options channelOptions = RelayClient::Options());
    ~LinkService();

    // Settles the pairing code, shows it for a moment, loads the bound store and opens the
    // channel named by the code; returns once the channel is started.
    void initSocket();
    // Closes the channel for good; a closed channel never reconnects.
    void closeSocket();

    // Creates the channel client named by `code` with its listeners.
    void loadWebSocketChannel(const std::string &code);
    // The channel, once pairing created it.
    DisplayChannel *channel() const { return m_channel.get(); }

    static constexpr int pairingDialogMs = 5000;

private:
    PairingPorts m_ports;
    QUrl m_relayUrl;
    Scheduler &m_scheduler;
    PairingSources m_sources;
    RelayClient::Options m_channelOptions;
    PendingTimer m_dialogCheck;
    std::unique_ptr<DisplayChannel> m_channel;
};
