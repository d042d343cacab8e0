/*
 * Drives asynchronous QML creation from a zero-interval, single-shot timer. A positive object
 * count starts it, and slice() rearms it while objects remain, so it rests when there is nothing
 * left to make.
 */
#include "screens/slicedincubation.h"

#include <QQmlEngine>

SlicedIncubation::SlicedIncubation(QObject *parent) : QObject(parent)
{
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, &SlicedIncubation::slice);
}

void SlicedIncubation::install(QQmlEngine &engine)
{
    if (!engine.incubationController())
        engine.setIncubationController(new SlicedIncubation(&engine));
}

void SlicedIncubation::incubatingObjectCountChanged(int count)
{
    if (count > 0 && !m_nextSlice.isActive())
        m_nextSlice.start();
}

void SlicedIncubation::slice()
{
    incubateFor(kSliceMs);
    if (incubatingObjectCount() > 0)
        m_nextSlice.start();
}
