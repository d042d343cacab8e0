#include "base/backgroundrelease.h"

#include "base/threadpolicy.h"

BackgroundRelease::BackgroundRelease(std::size_t mostWaiting) : m_mostWaiting(mostWaiting) {}

BackgroundRelease::~BackgroundRelease()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_items.clear(); // anything handed in after the thread had ended
}

std::size_t BackgroundRelease::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_items.size() + m_freeing;
}

void BackgroundRelease::hand(std::unique_ptr<Item> item)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_items.size() >= m_mostWaiting || m_stopping)
            return; // freed here, as the item goes out of scope, outside the lock
        m_items.push_back(std::move(item));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_one();
}

void BackgroundRelease::run()
{
    // Where it shares a core with the screen, the screen goes first: freeing can wait.
    constexpr int kNice = 10;
    runAsBackgroundWork(kNice);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_items.empty(); });
        if (m_items.empty())
            return; // stopping, and all is freed
        std::unique_ptr<Item> item = std::move(m_items.front());
        m_items.pop_front();
        ++m_freeing;
        lock.unlock();
        item.reset();
        lock.lock();
        --m_freeing;
    }
}
