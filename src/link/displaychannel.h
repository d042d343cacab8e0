#pragma once

#include "link/clientmessageevent.h"
#include "link/relayclient.h"

#include <QObject>

#include <string>

class DisplayState;

// The display's end of the real-time channel: subscription, connection status and POS events.
class DisplayChannel : public QObject
{
    Q_OBJECT
public:
    // Creates the client (its first attempt starts at once) and attaches the connection-state
    // listener, then the message listener.
    DisplayChannel(DisplayState &state, const QUrl &relayUrl, Scheduler &scheduler,
                   RelayClient::Options options = RelayClient::Options(), QObject *parent = nullptr);
    ~DisplayChannel() override;

    RelayClient &socket() { return *m_socket; }
    const RelayClient &socket() const { return *m_socket; }

    // Sends the subscription for `channel`; dropped while not connected.
    void _emitSocketChannel(const std::string &channel);
    // Sends `event` as one text frame; a failure is logged as "sendMessage failed: <why>".
    void sendMessage(const ClientMessageEvent &event);
    // Closes the client for good.
    void close();

private:
    void onState(RelayClient::State state);
    // A frame that cannot be handled costs one log line and is dropped; the connection stays.
    void onText(const QString &text);
    void onBinary(const QByteArray &bytes);

    DisplayState &m_state;
    RelayClient *m_socket;
};
