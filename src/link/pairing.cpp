/*
 * Settles the code that names a display's channel, then opens that channel. initSocket asks the
 * host first, then the settings, then draws a code; it hands the result to the settled port, arms
 * the dialog timer and ends in loadWebSocketChannel. Before that, closeSocket finds no channel and
 * does nothing.
 */
#include "link/pairing.h"

#include "base/utf8.h"

#include <QDebug>
#include <QRandomGenerator>

#include <chrono>

std::optional<std::string> getIdFromPlatformChannel()
{
    const QByteArray code = qgetenv("SECOND_DISPLAY_CODE");
    if (code.isEmpty())
        return std::nullopt;
    // It becomes the channel name and the stored "KEY"; text that is no UTF-8 could be neither.
    if (!isValidUtf8(std::string_view(code.constData(), std::size_t(code.size())))) {
        qInfo().noquote() << "SECOND_DISPLAY_CODE ignored: it is not valid UTF-8";
        return std::nullopt;
    }
    return code.toStdString();
}

quint32 drawPairingCode()
{
    return QRandomGenerator::system()->bounded(10'000'000u);
}

LinkService::LinkService(PairingPorts ports, QUrl relayUrl, Scheduler &scheduler, PairingSources sources,
                         RelayClient::Options channelOptions)
    : m_ports(std::move(ports))
    , m_relayUrl(std::move(relayUrl))
    , m_scheduler(scheduler)
    , m_sources(std::move(sources))
    , m_channelOptions(channelOptions)
{
}

// Members go in reverse order of declaration: the channel first, then the dialog timer, whose task
// reads m_ports, and the ports after both.
LinkService::~LinkService() = default;

void LinkService::initSocket()
{
    std::optional<std::string> found = m_sources.hostCode ? m_sources.hostCode() : std::nullopt;
    if (!found && m_ports.storedCode)
        found = m_ports.storedCode();
    std::string code = found.value_or(std::string());
    // An empty stored code counts as none. A draw is written without padding, so 42 gives "42".
    if (code.empty())
        code = std::to_string(m_sources.drawCode());

    const std::string storeId = m_ports.storedStore ? m_ports.storedStore() : std::string();
    if (m_ports.settled)
        m_ports.settled(code, storeId);
    // Closes whatever dialog is on top by then, which need not be the pairing dialog.
    m_dialogCheck = PendingTimer(m_scheduler, std::chrono::milliseconds(pairingDialogMs), [this] {
        if (m_ports.closeTopmostDialog)
            m_ports.closeTopmostDialog();
    });

    loadWebSocketChannel(code);
}

void LinkService::closeSocket()
{
    // The closed channel stays in m_channel, so channel() still returns it.
    if (m_channel)
        m_channel->close();
}

void LinkService::loadWebSocketChannel(const std::string &code)
{
    // On a second call the new channel is built before the old one is destroyed.
    m_channel = std::make_unique<DisplayChannel>(code, m_ports.events, m_ports.status, m_relayUrl, m_scheduler,
                                                 m_channelOptions);
    if (m_ports.read)
        m_channel->readAhead(m_ports.read, m_ports.readText);
}
