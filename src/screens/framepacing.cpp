#include "screens/framepacing.h"

#include <QByteArray>
#include <QtGlobal>

void drawUpdatesAtOnce()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", QByteArrayLiteral("0"));
}
