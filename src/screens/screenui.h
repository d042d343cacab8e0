#pragma once

class CarouselModel;
class Customer;
class CustomerDisplayMediaCache;
class DialogStack;
class DisplayState;
class QObject;
class QQmlEngine;
class Scheduler;
class ScreenModel;
class WindowControl;

// Registers the screen view models with a QML engine: the caller loads
// qrc:/CustomerDisplay/Main.qml afterwards. Used by the application and the snapshot tool.
// QML reads the model, the dialog stack and the carousel as the singletons `ScreenModel`,
// `DialogStack` and `CarouselModel` of the module; the image providers "shadow" (baked card shadows) and "rounded" (pictures
// clipped to rounded corners) serve its pictures. The model belongs to the engine; the state,
// the dialog stack, the window control and the scheduler must outlive the engine. What QML makes
// asynchronously is made a slice at a time (`SlicedIncubation`, installed on the engine).
// showImages() adds the image provider "media" (pictures from the media cache), whose cache
// must outlive the engine too.
class ScreenUi
{
public:
    // `window` may be null (no full-screen toggling, e.g. in tools and tests).
    ScreenUi(DisplayState &state, DialogStack &dialogs, QQmlEngine &engine, WindowControl *window,
             Scheduler &scheduler);

    // Shows the promotional images on `customer`'s list, loaded from `cache`'s files.
    void showImages(Customer &customer, const CustomerDisplayMediaCache &cache);

    ScreenModel &model() { return *m_model; }
    CarouselModel &carousel() { return *m_carousel; }

    // The object of that kind set up for `engine`, or null on an engine ScreenUi has not seen
    // (a bare engine then shows a plain page). Kept by the caller, never by the engine.
    static QObject *instance(QQmlEngine *engine, const char *kind);

private:
    QQmlEngine &m_engine;
    ScreenModel *m_model;
    CarouselModel *m_carousel;
};
