#pragma once

#include <QImage>
#include <QSize>

#include <mutex>
#include <vector>

// The memory of a few decoded pictures, handed out again to decode the next one into. A
// carousel decodes a full-screen page every few seconds; on memory the system hands out fresh,
// every 4 KiB of the page faults in, which costs several times the decoding itself.
//
// The pool holds a shallow copy of each picture it lends. A copy that no one else shares any
// more (the view has let the picture go) is free: nobody else can reach it, so it can be
// written into from any thread. Thread-safe.
class PicturePool
{
public:
    // Pictures smaller than this are cheap to allocate and are not kept.
    static constexpr qsizetype kMinBytes = 1024 * 1024;

    explicit PicturePool(int capacity) : m_capacity(capacity) {}

    // A picture of `size` and `format` that no one else holds, to write into; null when there is
    // none. It leaves the pool: lend() it again once it holds the new picture.
    QImage take(QSize size, QImage::Format format);
    // Keeps a shallow copy of `picture` so that its memory can be handed out once everyone else
    // has let it go. When the pool is full, a free picture makes room; with none free, `picture`
    // is not kept.
    void lend(const QImage &picture);
    // Lets go of the free pictures; those still shown stay.
    void releaseUnused();

    int held() const;
    int free() const;

private:
    mutable std::mutex m_mutex;
    std::vector<QImage> m_pictures;
    const int m_capacity;
};

// The pool the screens decode their promotional pages with: room for the three pages a
// carousel keeps (the one on show and one on each side), the next one, the picture a page is
// scaled from, and one to spare.
PicturePool &sharedPicturePool();
