/*
 * Turns each service call into a line of text instead of carrying it out. Calls go through record,
 * which first compares the settings store with the last snapshot, so writes and calls share one
 * ordered list. A small stack of dialog kinds is kept as well, so that the state gets consistent
 * answers about open dialogs.
 */
#include "replayservices.h"

#include "base/settingsstore.h"
#include "base/textform.h"

ReplayServices::ReplayServices(const SettingsStore *settings)
    : m_settings(settings)
{
    if (m_settings)
        m_seenSettings = m_settings->map();
}

// Lists the difference from the snapshot, changed or new keys first, then removed ones. With
// {"a":1,"b":2} seen and {"a":3} now, it adds "write a 3" and "remove b". A value changed and
// restored between two looks leaves no trace.
void ReplayServices::noteSettingsWrites()
{
    if (!m_settings)
        return;
    const boost::json::object &now = m_settings->map();
    for (const auto &member : now) {
        const boost::json::value *before = m_seenSettings.if_contains(member.key());
        if (!before || *before != member.value())
            m_effects.push_back("write " + std::string(member.key()) + " " + textform::textForm(member.value()));
    }
    for (const auto &member : m_seenSettings) {
        if (!now.contains(member.key()))
            m_effects.push_back("remove " + std::string(member.key()));
    }
    m_seenSettings = now;
}

void ReplayServices::record(std::string call)
{
    // Writes made before this call are listed before it.
    noteSettingsWrites();
    m_effects.push_back(std::move(call));
}

bool ReplayServices::isDialogOpen() const
{
    return !m_open.empty();
}

void ReplayServices::closeTopmost()
{
    // Recorded before the pop, while the kind is still on the stack; with nothing open the call is
    // listed as "(none)".
    record("closeTopmost " + (m_open.empty() ? std::string("(none)") : m_open.back()));
    if (!m_open.empty())
        m_open.pop_back();
}

void ReplayServices::openWeightDialog(double weight, double price)
{
    record("openWeightDialog " + textform::realText(weight) + " " + textform::realText(price));
    m_open.emplace_back("weight");
}

void ReplayServices::openPairingDialog(const std::string &code)
{
    record("openPairingDialog " + code);
    m_open.emplace_back("pairing");
}

void ReplayServices::getImages(bool forceRefresh)
{
    record(forceRefresh ? "getImages force" : "getImages");
}

void ReplayServices::createImageRepository()
{
    record("createImageRepository");
}

void ReplayServices::initSocket()
{
    record("initSocket");
}

void ReplayServices::initSystemTray()
{
    record("initSystemTray");
}

void ReplayServices::cancelImageRetry()
{
    record("cancelImageRetry");
}

void ReplayServices::closeHttpClient()
{
    record("closeHttpClient");
}

void ReplayServices::closeSocket()
{
    record("closeSocket");
}

qint64 ReplayServices::nowMs() const
{
    return 0;
}

// The delay is ignored and the task only stored, so it counts in pendingTimers but never runs.
void ReplayServices::singleShot(int, std::function<void()> task)
{
    m_timers.push_back(std::move(task));
}
