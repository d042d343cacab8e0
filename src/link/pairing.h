#pragma once

#include "link/displaychannel.h"
#include "link/pendingtimer.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class DisplayState;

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

// Pairing and the channel of one display; main owns it.
class LinkService
{
public:
    LinkService(DisplayState &state, QUrl relayUrl, Scheduler &scheduler, PairingSources sources = PairingSources(),
                RelayClient::Options channelOptions = RelayClient::Options());
    ~LinkService();

    // Settles the pairing code, shows it for a moment, loads the bound store and opens the
    // channel named by the code; returns once the channel is started.
    void initSocket();
    // Closes the channel for good; a closed channel never reconnects.
    void closeSocket();

    // Creates the channel client with its listeners.
    void loadWebSocketChannel();
    // The channel, once pairing created it.
    DisplayChannel *channel() const { return m_channel.get(); }

    static constexpr int pairingDialogMs = 5000;

private:
    DisplayState &m_state;
    QUrl m_relayUrl;
    Scheduler &m_scheduler;
    PairingSources m_sources;
    RelayClient::Options m_channelOptions;
    PendingTimer m_dialogCheck;
    std::unique_ptr<DisplayChannel> m_channel;
};
