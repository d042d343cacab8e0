/*
 * Hands the memory of finished pictures to the next decoding. A picture is free when the pool's
 * copy is the only one left, which QImage's own share count tells, so users never give anything
 * back. One mutex guards the list.
 */
#include "images/picturepool.h"

#include <algorithm>

QImage PicturePool::take(QSize size, QImage::Format format)
{
    const std::lock_guard lock(m_mutex);
    const auto match = std::find_if(m_pictures.begin(), m_pictures.end(), [&](const QImage &picture) {
        return picture.isDetached() && picture.size() == size && picture.format() == format;
    });
    if (match == m_pictures.end())
        return {};
    // Moved, not copied: a second copy in the list would make the first write allocate new memory.
    QImage picture = std::move(*match);
    m_pictures.erase(match);
    return picture;
}

void PicturePool::lend(const QImage &picture)
{
    if (picture.isNull() || picture.sizeInBytes() < kMinBytes)
        return;
    const std::lock_guard lock(m_mutex);
    // Compares the memory, not the content. Two entries for one picture would share it with each
    // other and never become free.
    const auto same = [&](const QImage &held) { return held.constBits() == picture.constBits(); };
    if (std::any_of(m_pictures.begin(), m_pictures.end(), same))
        return;
    if (int(m_pictures.size()) >= m_capacity) {
        const auto spare = std::find_if(m_pictures.begin(), m_pictures.end(), [](const QImage &held) { return held.isDetached(); });
        if (spare == m_pictures.end())
            return;
        m_pictures.erase(spare);
    }
    m_pictures.push_back(picture);
}

void PicturePool::releaseUnused()
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_pictures, [](const QImage &held) { return held.isDetached(); });
}

int PicturePool::held() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_pictures.size());
}

int PicturePool::free() const
{
    const std::lock_guard lock(m_mutex);
    return int(std::count_if(m_pictures.begin(), m_pictures.end(), [](const QImage &held) { return held.isDetached(); }));
}

PicturePool &sharedPicturePool()
{
    // Created on first use, which C++ makes safe across threads.
    static PicturePool pool(6);
    return pool;
}
