/*
 * Keeps a page index and a single pending timer; changes to the page, the count or the conditions
 * for moving end in restart(), so the countdown begins anew from the latest one.
 */
#include "screens/carouselmodel.h"

#include "screens/dialogstack.h"

CarouselModel::CarouselModel(DialogStack &dialogs, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_scheduler(scheduler)
{
}

void CarouselModel::setCount(int count)
{
    const bool countDiffers = count != m_count;
    // Both fields are set before either signal, so handlers see a matching pair.
    m_count = count;
    const bool indexDiffers = m_currentIndex != 0;
    m_currentIndex = 0;
    if (countDiffers)
        emit countChanged();
    if (indexDiffers)
        emit currentIndexChanged();
    restart();
}

void CarouselModel::setActive(bool active)
{
    m_active = active;
    restart();
}

void CarouselModel::setPressed(bool pressed)
{
    m_pressed = pressed;
    restart();
}

void CarouselModel::showIndex(int index)
{
    if (m_count < 1)
        return;
    // In C++ % keeps the sign: with 5 pages, -1 becomes (-1 + 5) % 5 = 4.
    index = ((index % m_count) + m_count) % m_count;
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentIndexChanged();
    restart();
}

void CarouselModel::restart()
{
    m_timer.cancel();
    if (m_active && !m_pressed && m_count > 1)
        m_timer = PendingTimer(m_scheduler, std::chrono::milliseconds(kAdvanceMs), [this] { advance(); });
}

void CarouselModel::advance()
{
    if (!m_dialogs.isDialogOpen()) {
        m_currentIndex = (m_currentIndex + 1) % m_count;
        emit currentIndexChanged();
    }
    // Rearmed even after a skipped step, so paging resumes once the dialogs close.
    restart();
}
