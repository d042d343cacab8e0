#include "screens/screenui.h"

#include "screens/dialogstack.h"
#include "screens/roundedimage.h"
#include "screens/screenmodel.h"
#include "screens/shadowimage.h"

#include <QQmlContext>
#include <QQmlEngine>

ScreenUi::ScreenUi(DisplayState &state, DialogStack &dialogs, QQmlEngine &engine, WindowController *window,
                   Scheduler &scheduler)
    : m_model(new ScreenModel(state, dialogs, window, scheduler, &engine))
{
    engine.rootContext()->setContextProperty(QStringLiteral("screenModel"), m_model);
    engine.rootContext()->setContextProperty(QStringLiteral("dialogStack"), &dialogs);
    engine.addImageProvider(QStringLiteral("shadow"), new ShadowImageProvider);
    engine.addImageProvider(QStringLiteral("rounded"), new RoundedImageProvider);
}

