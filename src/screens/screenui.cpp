/*
 * Connects C++ objects to the QML singletons through dynamic properties on the engine. The
 * constructor stores the model, the dialog stack and the carousel under fixed keys, and the
 * create() functions look them up again through instance() with the same keys. So a ScreenUi has
 * to be built on an engine before QML there first asks for a singleton. Image lists flow from the
 * customer to the model, whose change signal then updates the carousel's count.
 */
#include "screens/screenui.h"

#include "screens/carouselmodel.h"
#include "screens/dialogstack.h"
#include "screens/mediaimage.h"
#include "screens/roundedimage.h"
#include "screens/screenmodel.h"
#include "screens/shadowimage.h"
#include "screens/slicedincubation.h"
#include "screens/statusbadge.h"

#include "images/customer.h"

#include <QQmlEngine>

namespace {

constexpr const char *kScreenModel = "cdScreenModel";
constexpr const char *kDialogStack = "cdDialogStack";
constexpr const char *kCarousel = "cdCarousel";

} // namespace

ScreenUi::ScreenUi(DisplayState &state, DialogStack &dialogs, QQmlEngine &engine, WindowControl *window,
                   Scheduler &scheduler)
    : m_engine(engine), m_model(new ScreenModel(state, dialogs, window, scheduler, &engine)),
      m_carousel(new CarouselModel(dialogs, scheduler, &engine))
{
    SlicedIncubation::install(engine);
    engine.setProperty(kScreenModel, QVariant::fromValue<QObject *>(m_model));
    engine.setProperty(kDialogStack, QVariant::fromValue<QObject *>(&dialogs));
    engine.setProperty(kCarousel, QVariant::fromValue<QObject *>(m_carousel));
    engine.addImageProvider(QStringLiteral("shadow"), new ShadowImageProvider);
    engine.addImageProvider(QStringLiteral("rounded"), new RoundedImageProvider);
    engine.addImageProvider(QStringLiteral("badge"), new StatusBadgeProvider);
    // The lambda reaches both objects through `this`, so the ScreenUi itself has to stay alive for
    // as long as the model can emit.
    QObject::connect(m_model, &ScreenModel::imagesChanged, m_carousel,
                     [this] { m_carousel->setCount(int(m_model->images().size())); });
}

QObject *ScreenUi::instance(QQmlEngine *engine, const char *kind)
{
    // A property that was not set reads as an invalid QVariant, which converts to null, so an
    // unprepared engine and a null one give the same answer.
    QObject *object = engine ? engine->property(kind).value<QObject *>() : nullptr;
    // Without this the engine would take what create() returns as its own to delete, and the
    // dialog stack is only lent by the caller.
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

CarouselModel *CarouselModel::create(QQmlEngine *engine, QJSEngine *)
{
    return qobject_cast<CarouselModel *>(ScreenUi::instance(engine, kCarousel));
}

void ScreenUi::showImages(Customer &customer, const CustomerDisplayMediaCache &cache)
{
    m_engine.addImageProvider(QStringLiteral("media"), new MediaImageProvider(cache));
    const auto follow = [this, &customer] {
        QStringList images;
        for (const std::string &url : customer.images())
            images.append(QString::fromStdString(url));
        m_model->setImages(images);
    };
    // With the model as context object, the connection ends when either the customer or the model
    // is destroyed, so the captured reference is not used after that.
    QObject::connect(&customer, &Customer::imagesChanged, m_model, follow);
    // The signal reports later changes only; this call brings over the images already on the list.
    follow();
}
