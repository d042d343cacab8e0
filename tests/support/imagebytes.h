#pragma once
// Image bytes for tests: real pictures drawn here, and hostile ones built byte by byte.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>

// `image` encoded as `format` ("PNG", "JPG", "GIF") at `quality` (-1: the writer's default).
inline QByteArray encodedPicture(const QImage &image, const char *format = "PNG", int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture of `width` × `height` in one colour, encoded as `format`.
inline QByteArray pictureBytes(int width, int height, const char *format = "PNG", QColor color = QColor(200, 80, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return encodedPicture(image, format);
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The signature and header chunk of a PNG that claims `width` × `height`, and no pixels.
inline QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(width, be);
    ihdr.append(be, 4);
    qToBigEndian(height, be);
    ihdr.append(be, 4);
    ihdr.append("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian(quint32(13), be);
    png.append(be, 4);
    png.append(ihdr);
    qToBigEndian(crc32(ihdr), be);
    png.append(be, 4);
    return png;
}
