#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringView>
#include <QTimer>

#include <functional>

class QQuickWindow;

// Asks Qt to draw a changed window as soon as the event loop has handled what changed it,
// instead of waiting 5 ms for more changes to the same frame (Qt's default pacing where the
// window system gives no frame callbacks, as on a plain X server). Changes made in one turn of
// the event loop still go into one frame; RefreshPacer keeps a busy or animated screen to the
// monitor's pace. An update on its own shows 5 ms sooner. A value already in the environment
// (QT_QPA_UPDATE_IDLE_TIME) is kept. Call before the application object exists.
void drawUpdatesAtOnce();

// Whether Qt Quick should paint frames on a render thread of their own: with its software
// renderer on an X server, and only where the environment names no render loop. The UI thread
// then only polishes the scene and hands it over (the items that paint themselves are painted
// while it waits); painting the window and sending it to the X server happen beside the next
// events. `requestedBackend` is what the application or the environment asked Qt Quick for
// ("software" is the software renderer; empty is the default, a GPU).
bool wantsRenderThread(QStringView platform, QStringView requestedBackend, bool renderLoopNamed);

// Asks Qt for the threaded render loop where `wantsRenderThread` says so, from the platform
// the application runs on and the environment. Call after the application object exists and
// before the first window.
void paintFramesOnARenderThread();

// The shortest time between two frames of a screen that refreshes `refreshRate` times a
// second (60 where the screen does not say, and within 30 to 240), in whole milliseconds.
int refreshIntervalMs(double refreshRate);

// Holds the frames of a window to the refresh of its screen: a frame asked for sooner after the
// last one than a refresh is drawn when the refresh has passed, with every change made
// meanwhile. Where nothing waits for the monitor (the software renderer, a window system
// without frame callbacks) a window otherwise draws a frame for every turn of the event loop
// that changed it, however fast they come: the dialogs, the animations and the screen's
// rebuilds each ask for their own, and a fast stream of events drew four frames for each one
// the monitor showed. A change after a quiet refresh is drawn at once.
class RefreshPacer : public QObject
{
public:
    explicit RefreshPacer(QQuickWindow *window);
    ~RefreshPacer() override;

    // While `behind` says so (events wait to be applied), frames are held to every second
    // refresh: each frame drawn then is time taken from catching up, and one that falls too far
    // behind is dropped by the relay and misses what is sent meanwhile.
    void setBehind(std::function<bool()> behind) { m_behind = std::move(behind); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
    QElapsedTimer m_sinceFrame; // since the last frame started
    QTimer m_nextRefresh;
    std::function<bool()> m_behind;
};
