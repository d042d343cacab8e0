#pragma once

#include "link/pendingtimer.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class DialogStack;
class Scheduler;

// The carousel's page and its automatic advance: the next page every 3 seconds, wrapping, with
// no advance while a pointer is pressed on it (the countdown starts again when it is lifted)
// and a due advance skipped while a dialog lies over the screen. A single page never moves.
// Time comes from the injected scheduler.
class CarouselModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
public:
    static constexpr int kAdvanceMs = 3000;

    CarouselModel(DialogStack &dialogs, Scheduler &scheduler, QObject *parent = nullptr);
    // The carousel ScreenUi set up for `engine`.
    static CarouselModel *create(QQmlEngine *engine, QJSEngine *);

    int count() const { return m_count; }
    int currentIndex() const { return m_currentIndex; }
    bool advancing() const { return m_timer.isPending(); }

    // A new list of pages: back to the first page.
    void setCount(int count);
    // The carousel is on screen (the advance runs only then).
    Q_INVOKABLE void setActive(bool active);
    Q_INVOKABLE void setPressed(bool pressed);
    // The page the user dragged to.
    Q_INVOKABLE void showIndex(int index);

signals:
    void countChanged();
    void currentIndexChanged();

private:
    void restart();
    void advance();

    DialogStack &m_dialogs;
    Scheduler &m_scheduler;
    int m_count = 0;
    int m_currentIndex = 0;
    bool m_active = false;
    bool m_pressed = false;
    PendingTimer m_timer;
};
