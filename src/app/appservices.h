#pragma once
// The application's own side-effect services, composed in main. Services that later parts of
// the display provide (the dialogs) start out as these plain stand-ins: they keep the state's
// calls harmless until the real ones are wired.

#include "state/displayservices.h"

#include <functional>

class ImageCatalogLoader;
class LinkService;

// Forwards pairing and the channel to the link, the tray set-up to the desktop, and the image
// repository, its retry and the HTTP client to the image catalog loader.
class AppLifecycle : public LifecycleServices
{
public:
    LinkService *link = nullptr;
    std::function<void()> systemTray;
    ImageCatalogLoader *images = nullptr;

    void createImageRepository() override;
    void initSocket() override;
    void initSystemTray() override;
    void cancelImageRetry() override;
    void closeHttpClient() override;
    void closeSocket() override;
};

// No promotional images: for tools that draw the screen without a back end.
class NoImages : public ImageLoader
{
public:
    void getImages(bool) override {}
};
