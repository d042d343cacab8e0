#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

// Frees values the calling thread is done with on a thread of its own, one after another: the
// lines of a big cart take about a millisecond a thousand to free, which the screen would
// otherwise wait for. At most `mostWaiting` values wait; one more is freed by the caller at
// once, so a caller that frees faster than the thread keeps memory bounded. Whatever waits when
// this goes is freed before the destructor returns.
class BackgroundRelease
{
public:
    explicit BackgroundRelease(std::size_t mostWaiting = 16);
    ~BackgroundRelease();
    BackgroundRelease(const BackgroundRelease &) = delete;
    BackgroundRelease &operator=(const BackgroundRelease &) = delete;

    // Takes `value` to free it later. The value must be safe to destroy on another thread.
    template <class T>
    void release(T &&value)
    {
        static_assert(!std::is_reference_v<T>, "give the value itself (std::move it)");
        hand(std::make_unique<Held<T>>(std::move(value)));
    }

    // Values taken and not freed yet.
    std::size_t waiting() const;

private:
    struct Item
    {
        virtual ~Item() = default;
    };
    template <class T>
    struct Held final : Item
    {
        explicit Held(T &&v) : value(std::move(v)) {}
        T value;
    };
    void hand(std::unique_ptr<Item> item);
    void run();

    const std::size_t m_mostWaiting;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Item>> m_items;
    std::size_t m_freeing = 0; // taken off the queue, being freed
    bool m_stopping = false;
    std::thread m_thread; // started with the first value
};
