#include "screens/screenui.h"

#include "screens/dialogstack.h"
#include "screens/roundedimage.h"
#include "screens/screenmodel.h"
#include "screens/shadowimage.h"

#include <QQmlEngine>

namespace {

constexpr const char *kScreenModel = "cdScreenModel";
constexpr const char *kDialogStack = "cdDialogStack";

} // namespace

ScreenUi::ScreenUi(DisplayState &state, DialogStack &dialogs, QQmlEngine &engine, WindowControl *window,
                   Scheduler &scheduler)
    : m_model(new ScreenModel(state, dialogs, window, scheduler, &engine))
{
    engine.setProperty(kScreenModel, QVariant::fromValue<QObject *>(m_model));
    engine.setProperty(kDialogStack, QVariant::fromValue<QObject *>(&dialogs));
    engine.addImageProvider(QStringLiteral("shadow"), new ShadowImageProvider);
    engine.addImageProvider(QStringLiteral("rounded"), new RoundedImageProvider);
}

QObject *ScreenUi::instance(QQmlEngine *engine, const char *kind)
{
    QObject *object = engine ? engine->property(kind).value<QObject *>() : nullptr;
    if (object)
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

ScreenModel *ScreenModel::create(QQmlEngine *engine, QJSEngine *)
{
    return qobject_cast<ScreenModel *>(ScreenUi::instance(engine, kScreenModel));
}

DialogStack *DialogStack::create(QQmlEngine *engine, QJSEngine *)
{
    return qobject_cast<DialogStack *>(ScreenUi::instance(engine, kDialogStack));
}
