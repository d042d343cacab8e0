#pragma once

class DialogStack;
class DisplayState;
class QQmlEngine;
class Scheduler;
class ScreenModel;
class WindowController;

// Registers the screen view models with a QML engine: the caller loads
// qrc:/CustomerDisplay/Main.qml afterwards. Used by the application and the snapshot tool.
// Exposes the context properties "screenModel" (ScreenModel) and "dialogStack" (DialogStack) and
// the image providers "shadow" (baked card shadows) and "rounded" (pictures clipped to rounded
// corners). The model belongs to the engine; the state, the dialog stack, the window controller
// and the scheduler must outlive the engine.
class ScreenUi
{
public:
    // `window` may be null (no full-screen toggling, e.g. in tools and tests).
    ScreenUi(DisplayState &state, DialogStack &dialogs, QQmlEngine &engine, WindowController *window,
             Scheduler &scheduler);

    ScreenModel &model() { return *m_model; }

private:
    ScreenModel *m_model;
};
