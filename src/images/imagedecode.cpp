#include "images/imagedecode.h"

#include "images/picturepool.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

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
    // A GIF can decode larger than the size its header gave the check above.
    if (qint64(image.width()) * image.height() > kMaxPixels)
        return {};
    return image;
}

namespace {

// `image` scaled to `target`. Down to half the size, a bilinear draw is much cheaper than Qt's
// area averaging and looks the same; further down, or up, Qt scales it.
QImage scaledTo(QImage image, QSize target, PicturePool *pool)
{
    const QImage::Format format = image.format();
    const bool drawable = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
    const bool modest = target.width() <= image.width() && target.height() <= image.height()
        && 2 * target.width() >= image.width() && 2 * target.height() >= image.height();
    if (!drawable || !modest)
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage scaled = pool ? pool->take(target, format) : QImage();
    if (scaled.isNull())
        scaled = QImage(target, format);
    if (scaled.isNull())
        return {};
    QPainter painter(&scaled);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(), target), image);
    painter.end();
    // The decoded picture is free again as soon as this returns.
    if (pool)
        pool->lend(image);
    return scaled;
}

} // namespace

QImage decodeScaled(const QByteArray &bytes, QSize size, bool fit, PicturePool *pool)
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
    // JPEG decodes at a half, a quarter or an eighth of the size for much less than the whole
    // picture: ask for the smallest of those that still covers the target.
    QSize decoded = source;
    if (reader.format() == "jpeg") {
        for (int step = 0; step < 3; ++step) {
            const QSize half(decoded.width() / 2, decoded.height() / 2);
            if (half.width() < target.width() || half.height() < target.height())
                break;
            decoded = half;
        }
        if (decoded != source)
            reader.setScaledSize(decoded);
    }
    // The readers write into a picture of the right size and format instead of allocating one.
    QImage image = pool ? pool->take(decoded, reader.imageFormat()) : QImage();
    if (!reader.read(&image) || image.isNull())
        return {};
    if (image.size() != target)
        image = scaledTo(std::move(image), target, pool);
    if (pool)
        pool->lend(image);
    return image;
}

} // namespace imagedecode

bool isCustomerDisplayImageBytesValid(const QByteArray &bytes)
{
    return !imagedecode::decodeFirstFrame(bytes).isNull();
}
