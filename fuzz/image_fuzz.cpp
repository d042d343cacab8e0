// Image bytes as a download or a cached file brings them: the media cache's validator
// (isCustomerDisplayImageBytesValid) decodes the first frame within the pixel and allocation limits, and a picture it accepts is decoded
// again as the screens do, scaled to cover and to fit a small box.
#include "fuzzsupport.h"

#include "images/imagedecode.h"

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
    return 0;
}
