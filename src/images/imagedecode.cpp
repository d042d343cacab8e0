#include "images/imagedecode.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>

namespace imagedecode {

namespace {

// Room for the largest accepted picture in 32-bit pixels, with some to spare.
constexpr int kAllocationLimitMb = 80;

} // namespace

void installAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
}

namespace {

// A reader over `bytes` that is open only when the picture's header is within the bounds.
struct BoundedReader
{
    explicit BoundedReader(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        installAllocationLimit();
        buffer.setData(bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            return;
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
        size = reader.size();
        open = size.isValid() && size.width() >= 1 && size.height() >= 1
            && qint64(size.width()) * size.height() <= kMaxPixels;
    }

    QBuffer buffer; // outlives the reader, which may still touch it when it goes
    QImageReader reader;
    QSize size;
    bool open = false;
};

} // namespace

QImage decodeFirstFrame(const QByteArray &bytes)
{
    BoundedReader bounded(bytes);
    QImage image;
    if (!bounded.open || !bounded.reader.read(&image) || image.width() < 1 || image.height() < 1)
        return {};
    return image;
}

QImage decodeScaled(const QByteArray &bytes, QSize size, bool fit)
{
    BoundedReader bounded(bytes);
    if (!bounded.open)
        return {};
    QImageReader &reader = bounded.reader;
    const QSize own = bounded.size;
    if (!size.isValid() || size.isEmpty()) {
        QImage image;
        return reader.read(&image) ? image : QImage();
    }
    QSize source = own; // what the reader decodes before any scaling
    QSize target;
    if (fit) {
        // A picture that already fits is left as it is; the view scales it up if it wants to.
        const bool fits = own.width() <= size.width() && own.height() <= size.height();
        target = fits ? own : own.scaled(size, Qt::KeepAspectRatio);
    } else {
        // Only the centred part that covers the box is decoded: scaling the whole picture first
        // would make a long, thin one gigabytes large before the crop.
        source = size.scaled(own, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setClipRect(QRect(QPoint((own.width() - source.width()) / 2, (own.height() - source.height()) / 2), source));
        target = size;
    }
    // Decoding straight to the smaller size is much cheaper for JPEG; never scale up here.
    if (target.width() < source.width())
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace imagedecode

bool isCustomerDisplayImageBytesValid(const QByteArray &bytes)
{
    return !imagedecode::decodeFirstFrame(bytes).isNull();
}
