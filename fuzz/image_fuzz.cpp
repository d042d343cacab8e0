// Image bytes as a download or a cached file brings them: the media cache's validator
// (isCustomerDisplayImageBytesValid) decodes the first frame within the pixel and allocation limits, and a picture it accepts is decoded
// again as the screens do, scaled to cover and to fit a small box, and to cover a box a little
// smaller than itself in memory from a pool that every input shares.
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

    static PicturePool pool(6);
    const QSize near(std::max(1, image.width() * 3 / 5), std::max(1, image.height() * 3 / 5));
    const QImage pooled = imagedecode::decodeScaled(bytes, near, false, &pool);
    if (!pooled.isNull() && pooled.size() != near)
        std::abort();
    return 0;
}
