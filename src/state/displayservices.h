#pragma once
// The side effects the display state asks for, behind small interfaces so that a test can
// apply a whole event script and look at what was asked.

#include "base/scheduler.h"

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
