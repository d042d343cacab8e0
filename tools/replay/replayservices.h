#pragma once
// The display state's side effects as a replay sees them: nothing happens, every call is
// written down as one line of text, in order.

#include "state/displayservices.h"

#include <boost/json/object.hpp>

#include <functional>
#include <string>
#include <vector>

class SettingsStore;

// Records dialogs, image loads and lifecycle calls, and notices settings writes by comparing
// the store with what it held at the previous call. Time stands still: timers are kept and
// never fire.
class ReplayServices : public DialogHost, public ImageLoader, public LifecycleServices, public Scheduler
{
public:
    // `settings` may be null; its writes are then not recorded.
    explicit ReplayServices(const SettingsStore *settings);

    const std::vector<std::string> &effects() const { return m_effects; }
    void clearEffects() { m_effects.clear(); }
    // Kinds of the dialogs open ("weight", "pairing"), bottom first.
    const std::vector<std::string> &openDialogs() const { return m_open; }
    // Records the settings keys whose value changed since the last look, in the store's order.
    void noteSettingsWrites();

    bool isDialogOpen() const override;
    void closeTopmost() override;
    void openWeightDialog(double weight, double price) override;
    void openPairingDialog(const std::string &code) override;

    void getImages(bool forceRefresh) override;

    void createImageRepository() override;
    void initSocket() override;
    void initSystemTray() override;
    void cancelImageRetry() override;
    void closeHttpClient() override;
    void closeSocket() override;

    qint64 nowMs() const override;
    void singleShot(int ms, std::function<void()> task) override;
    std::size_t pendingTimers() const { return m_timers.size(); }

private:
    void record(std::string call);

    const SettingsStore *m_settings;
    boost::json::object m_seenSettings;
    std::vector<std::string> m_effects;
    std::vector<std::string> m_open;
    std::vector<std::function<void()>> m_timers;
};
