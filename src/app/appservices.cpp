/*
 * Every call is passed on only when its target has been set, so a service that is not wired yet,
 * or is left out, turns the call into a no-op.
 */
#include "app/appservices.h"

#include "images/imagecatalogloader.h"
#include "link/pairing.h"

void AppLifecycle::createImageRepository()
{
    if (images)
        images->createImageRepository();
}

void AppLifecycle::initSocket()
{
    if (link)
        link->initSocket();
}

void AppLifecycle::cancelImageRetry()
{
    if (images)
        images->cancelImageRetry();
}

void AppLifecycle::closeHttpClient()
{
    if (images)
        images->closeHttpClient();
}

void AppLifecycle::closeSocket()
{
    if (link)
        link->closeSocket();
}

void AppLifecycle::initSystemTray()
{
    if (systemTray)
        systemTray();
}
