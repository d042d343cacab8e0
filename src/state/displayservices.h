#pragma once
// The side effects the display state asks for, behind small interfaces so that a test can
// apply a whole event script and look at what was asked.

#include <QtGlobal>

#include <functional>
#include <string>

// Opens and closes the modal dialogs drawn over the main screen.
class DialogHost
{
public:
    virtual ~DialogHost() = default;
    virtual bool isDialogOpen() const = 0;
    // Closes the dialog on top.
    virtual void closeTopmost() = 0;
    virtual void openWeightDialog(double weight, double price) = 0;
    virtual void openPairingDialog(const std::string &code) = 0;
};

// Loads the promotional images of the store the display is bound to.
class ImageLoader
{
public:
    virtual ~ImageLoader() = default;
    virtual void getImages(bool forceRefresh) = 0;
};

// The long-lived services the state starts in its initialisation and releases when disposed:
// the image catalog repository, pairing with the channel, the tray and the HTTP client.
class LifecycleServices
{
public:
    virtual ~LifecycleServices() = default;
    virtual void createImageRepository() = 0;
    virtual void initSocket() = 0;
    virtual void initSystemTray() = 0;
    virtual void cancelImageRetry() = 0;
    virtual void closeHttpClient() = 0;
    virtual void closeSocket() = 0;
};

// Time: the wall clock and one-shot timers.
class Scheduler
{
public:
    virtual ~Scheduler() = default;
    virtual qint64 nowMs() const = 0;
    // Runs `task` once after `ms` on the event loop.
    virtual void singleShot(int ms, std::function<void()> task) = 0;
};

// Real time on the Qt event loop.
class QtScheduler : public Scheduler
{
public:
    qint64 nowMs() const override;
    void singleShot(int ms, std::function<void()> task) override;
};
