#include "link/pairing.h"

#include "state/displaystate.h"
#include "base/settingsstore.h"

#include <boost/json/string.hpp>

#include <QRandomGenerator>

#include <chrono>

std::optional<std::string> getIdFromPlatformChannel()
{
    const QByteArray code = qgetenv("SECOND_DISPLAY_CODE");
    if (code.isEmpty())
        return std::nullopt;
    return code.toStdString();
}

quint32 drawPairingCode()
{
    return QRandomGenerator::system()->bounded(10'000'000u);
}

LinkService::LinkService(DisplayState &state, QUrl relayUrl, Scheduler &scheduler, PairingSources sources,
                         RelayClient::Options channelOptions)
    : m_state(state)
    , m_relayUrl(std::move(relayUrl))
    , m_scheduler(scheduler)
    , m_sources(std::move(sources))
    , m_channelOptions(channelOptions)
{
}

LinkService::~LinkService() = default;

void LinkService::initSocket()
{
    const DisplayState::Services &services = m_state.services();

    std::optional<std::string> found = m_sources.hostCode ? m_sources.hostCode() : std::nullopt;
    if (!found && services.storage)
        found = services.storage->readText("KEY");
    std::string code = found.value_or(std::string());
    if (code.empty())
        code = std::to_string(m_sources.drawCode());
    m_state.update([&](DisplayChange &change) { change.fields.pairingCode = code; });

    if (services.storage)
        services.storage->write("KEY", boost::json::string(code));

    if (DialogHost *dialogs = services.dialogs) {
        dialogs->openPairingDialog(code);
        // Closes whatever dialog is on top by then, which need not be the pairing dialog.
        m_dialogCheck = PendingTimer(m_scheduler, std::chrono::milliseconds(pairingDialogMs), [dialogs] {
            if (dialogs->isDialogOpen())
                dialogs->closeTopmost();
        });
    }

    const std::string storeId =
        services.storage ? services.storage->readText("RES_ID").value_or(std::string()) : std::string();
    m_state.update([&](DisplayChange &change) { change.fields.currentStoreId = storeId; });
    if (!storeId.empty() && services.images)
        services.images->getImages(false);

    m_state.rebuild();
    loadWebSocketChannel();
}

void LinkService::closeSocket()
{
    if (m_channel)
        m_channel->close();
}

void LinkService::loadWebSocketChannel()
{
    m_channel = std::make_unique<DisplayChannel>(m_state, m_relayUrl, m_scheduler, m_channelOptions);
}
