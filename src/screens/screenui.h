#pragma once

class DialogStack;
class DisplayState;
class QObject;
class QQmlEngine;
class Scheduler;
class ScreenModel;
class WindowControl;

// Registers the screen view models with a QML engine: the caller loads
// qrc:/CustomerDisplay/Main.qml afterwards. Used by the application and the snapshot tool.
// QML reads the model and the dialog stack as the singletons `ScreenModel` and `DialogStack`
// of the module; the image providers "shadow" (baked card shadows) and "rounded" (pictures
// clipped to rounded corners) serve its pictures. The model belongs to the engine; the state,
// the dialog stack, the window control and the scheduler must outlive the engine.
class ScreenUi
{
public:
    // `window` may be null (no full-screen toggling, e.g. in tools and tests).
    ScreenUi(DisplayState &state, DialogStack &dialogs, QQmlEngine &engine, WindowControl *window,
             Scheduler &scheduler);

    ScreenModel &model() { return *m_model; }

    // The object of that kind set up for `engine`, or null on an engine ScreenUi has not seen
    // (a bare engine then shows a plain page). Kept by the caller, never by the engine.
    static QObject *instance(QQmlEngine *engine, const char *kind);

private:
    ScreenModel *m_model;
};
