#pragma once
// A fresh display state for each fuzz input, over services that do nothing.

#include "fuzzsupport.h"

#include "base/config.h"
#include "base/settingsstore.h"
#include "state/displayservices.h"
#include "state/displaystate.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzzsupport {

// initialise(), and the flavour the shipped build runs, which amounts on screen need.
inline void initialiseDisplay()
{
    initialise();
    Config::setAppFlavor(Flavor::ORBA);
}

class NullDialogs : public DialogHost
{
public:
    bool isDialogOpen() const override { return m_open > 0; }
    void closeTopmost() override { m_open = m_open > 0 ? m_open - 1 : 0; }
    void openWeightDialog(double, double) override { ++m_open; }
    void openPairingDialog(const std::string &) override { ++m_open; }

private:
    int m_open = 0;
};

class NullImages : public ImageLoader
{
public:
    void getImages(bool) override {}
};

class NullLifecycle : public LifecycleServices
{
public:
    void createImageRepository() override {}
    void initSocket() override {}
    void initSystemTray() override {}
    void cancelImageRetry() override {}
    void closeHttpClient() override {}
    void closeSocket() override {}
};

// Time stands still and timers never fire: each input is one moment.
class StillScheduler : public Scheduler
{
public:
    qint64 nowMs() const override { return 1'700'000'000'000; }
    void singleShot(int, std::function<void()>) override {}
};

// A display state as the channel finds it: started, over an empty settings store that is
// emptied again for every input, so that no input depends on the ones before it.
class FreshDisplay
{
public:
    FreshDisplay()
    {
        static SettingsStore store(scratchFolder() + QStringLiteral("/display"));
        std::vector<std::string> keys;
        for (const auto &entry : store.map())
            keys.emplace_back(entry.key());
        for (const std::string &key : keys)
            store.remove(key);
        m_state = std::make_unique<DisplayState>(
            DisplayState::Services{&store, &m_dialogs, &m_images, &m_lifecycle, &m_scheduler});
        m_state->initState();
    }
    ~FreshDisplay() { m_state->dispose(); }

    DisplayState &state() { return *m_state; }

private:
    NullDialogs m_dialogs;
    NullImages m_images;
    NullLifecycle m_lifecycle;
    StillScheduler m_scheduler;
    std::unique_ptr<DisplayState> m_state;
};

} // namespace fuzzsupport
