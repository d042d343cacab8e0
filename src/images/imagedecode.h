#pragma once
// Bounded decoding of untrusted image bytes: the validation of cached and downloaded files and
// the pictures the screens show go through here, never through an unbounded reader.

#include <QByteArray>
#include <QImage>
#include <QSize>

class PicturePool;

namespace imagedecode {

// Pictures with more pixels than this are refused before any pixel is decoded.
inline constexpr qint64 kMaxPixels = 4096LL * 4096;
// Bytes of an image file or download that are read at most.
inline constexpr qint64 kMaxFileBytes = 32LL * 1024 * 1024;

// Sets the decoder's allocation limit for the whole process; called once before decoding.
void installAllocationLimit();

// The first frame of `bytes`, or a null image when there are no bytes, the format is unknown,
// the data is damaged, or the picture is larger than kMaxPixels or empty.
QImage decodeFirstFrame(const QByteArray &bytes);

// The first frame scaled to cover `size` (cropping what overflows, centred) or, with `fit`, to
// fit inside it (never enlarged then); decoded at a reduced size where the format allows. A size that is not valid
// keeps the picture's own size. With a `pool`, the picture is decoded into memory the pool has
// free, and lent to it.
QImage decodeScaled(const QByteArray &bytes, QSize size, bool fit, PicturePool *pool = nullptr);

} // namespace imagedecode

// True when the first frame of `bytes` decodes to at least one pixel in each direction.
// Synchronous; the media cache runs it off the UI thread.
bool isCustomerDisplayImageBytesValid(const QByteArray &bytes);
