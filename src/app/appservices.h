#pragma once
// The application's own side-effect services, composed in main. Services that later parts of
// the display provide (the tray, the image catalog, the dialogs) start out as these plain
// stand-ins: they keep the state's calls harmless until the real ones are wired.

#include "state/displayservices.h"

#include <functional>

class LinkService;

// Forwards pairing and the channel to the link and the tray set-up to the desktop; the image
// repository and the HTTP client are not there yet, so their calls do nothing.
class AppLifecycle : public LifecycleServices
{
public:
    LinkService *link = nullptr;
    std::function<void()> systemTray;

    void createImageRepository() override {}
    void initSocket() override;
    void initSystemTray() override;
    void cancelImageRetry() override {}
    void closeHttpClient() override {}
    void closeSocket() override;
};

// No promotional images yet.
class NoImages : public ImageLoader
{
public:
    void getImages(bool) override {}
};
