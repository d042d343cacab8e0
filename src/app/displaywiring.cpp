#include "app/displaywiring.h"

#include "base/backgroundrelease.h"
#include "base/heaptuning.h"
#include "base/settingsstore.h"
#include "link/displaychannel.h"
#include "state/customerdisplayevent.h"
#include "state/displayaction.h"
#include "state/displaystate.h"

PairingPorts displayPorts(DisplayState &state)
{
    SettingsStore *storage = state.services().storage;
    DialogHost *dialogs = state.services().dialogs;
    PairingPorts ports;
    ports.storedCode = [storage]() -> std::optional<std::string> {
        return storage ? storage->readText("KEY") : std::nullopt;
    };
    ports.storedStore = [storage] { return storage ? storage->readText("RES_ID").value_or(std::string()) : std::string(); };
    ports.settled = [&state](const std::string &code, const std::string &storeId) { state.pairingSettled(code, storeId); };
    ports.closeTopmostDialog = [dialogs] {
        if (dialogs && dialogs->isDialogOpen())
            dialogs->closeTopmost();
    };
    ports.events = [&state](boost::json::object &&event) { customerDisplayEvent(state, event); };
    // Frames are decoded and classified on the channel's reader thread while the screen draws;
    // only the dispatch comes to this thread.
    ports.read = [&state](boost::json::object &&event) -> DisplayChannel::EventApply {
        return [&state, action = classifyEvent(event)]() mutable { state.dispatch(std::move(action)); };
    };
    // An orders update is read straight from its text: for a big cart that costs a fraction of
    // parsing it whole first. Any other frame is parsed and read as above.
    ports.readText = [&state](std::string_view text) -> std::optional<DisplayChannel::EventApply> {
        std::optional<DisplayAction> action = classifyOrdersText(text);
        if (!action)
            return std::nullopt;
        return [&state, action = std::move(*action)]() mutable { state.dispatch(std::move(action)); };
    };
    ports.status = [&state](const std::string &status) { state.setConnectionStatus(status); };
    return ports;
}

bool eventsWaiting(const LinkService &link)
{
    const DisplayChannel *channel = link.channel();
    return channel && channel->waitingFrames() > 0;
}

void giveBackIdleMemory(LinkService &link)
{
    if (DisplayChannel *channel = link.channel())
        channel->giveBackKeptMemory();
    giveFreeHeapBack();
}

void releaseOldLinesInBackground(DisplayState &state)
{
    // One for the program, and never freed: it may still hold lines as the program ends.
    static BackgroundRelease *const release = new BackgroundRelease;
    state.releaseOldLinesTo([](std::vector<TicketObject> &&lines) { release->release(std::move(lines)); });
}
