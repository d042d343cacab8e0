// Image bytes as a download or a cached file brings them: the media cache's validator
// (isCustomerDisplayImageBytesValid) decodes the first frame within the pixel and allocation limits, and a picture it accepts is decoded
// again as the screens do, scaled to cover and to fit a small box, and (up to 512×512 pixels) to
// cover three fifths and a fifth of its own size in memory from a pool that every input shares.
#include "fuzzsupport.h"

#include "images/imagedecode.h"
#include "images/picturepool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Not copied, so that a read past the end of the input is caught.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QImage image = imagedecode::decodeFirstFrame(bytes);
    if (image.isNull())
        return 0;
    if (image.width() < 1 || image.height() < 1 || qint64(image.width()) * image.height() > imagedecode::kMaxPixels)
        std::abort();

    const QSize box(48, 27);
    const QImage cover = imagedecode::decodeScaled(bytes, box, false);
    if (!cover.isNull() && cover.size() != box)
        std::abort();
    const QImage fit = imagedecode::decodeScaled(bytes, box, true);
    if (!fit.isNull() && (fit.width() > box.width() || fit.height() > box.height()))
        std::abort();

    // Through the pool at three fifths (one bilinear draw) and a fifth (halved by the decoder
    // first), for pictures small enough to keep the run fast.
    if (qint64(image.width()) * image.height() > 512 * 512)
        return 0;
    static PicturePool pool(6);
    for (const int fifths : {3, 1}) {
        const QSize box(std::max(1, image.width() * fifths / 5), std::max(1, image.height() * fifths / 5));
        const QImage pooled = imagedecode::decodeScaled(bytes, box, false, &pool);
        if (!pooled.isNull() && pooled.size() != box)
            std::abort();
    }
    return 0;
}
