#pragma once

#include <QObject>
#include <QQmlIncubationController>
#include <QTimer>

class QQmlEngine;

// Makes what QML makes in the background (an asynchronous Loader's page and what it makes in
// turn) a few milliseconds at a time, one slice a turn of the event loop, so that frames, events
// and timers run between the slices. The window's own controller gives 10-ms slices when nothing
// animates, and none at all in a window without a render loop.
class SlicedIncubation : public QObject, public QQmlIncubationController
{
public:
    static constexpr int kSliceMs = 4;

    explicit SlicedIncubation(QObject *parent = nullptr);

    // Installs a controller owned by `engine` unless the engine has one; before anything is
    // loaded, so that a window made from QML keeps it instead of its own.
    static void install(QQmlEngine &engine);

protected:
    void incubatingObjectCountChanged(int count) override;

private:
    void slice();

    QTimer m_nextSlice;
};
