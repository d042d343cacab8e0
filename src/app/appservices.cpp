#include "app/appservices.h"

#include "link/pairing.h"

void AppLifecycle::initSocket()
{
    if (link)
        link->initSocket();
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
