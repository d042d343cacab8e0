// Draws the placeholder flavour logos: a plain wordmark in the application font.
#include "screens/fonts.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// All measures derive from the height. At 1120×280 the mark is a 168 pixel square at (28, 56), the
// font is 84 pixels high, and the text starts at 229.6, which is the mark's right edge at 196 plus
// a gap of 33.6.
bool drawWordmark(const QString &path, QSize size, const QColor &accent)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const int h = size.height();
    const QRectF mark(h * 0.1, h * 0.2, h * 0.6, h * 0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(mark, h * 0.14, h * 0.14);
    QFont font(QString::fromLatin1(kAppFontFamily));
    font.setPixelSize(static_cast<int>(h * 0.3));
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(QColor(0xFF1C1A17));
    const QRectF text(mark.right() + h * 0.12, 0, size.width() - mark.right() - h * 0.12, h);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Customer Display"));
    // Painting must be over before the image is saved, as the painter is still active on it until
    // then.
    painter.end();
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and text drawing need the application object, so it comes before everything else.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: cd-placeholder-logos <output folder>\n");
        return 2;
    }
    installAppFonts();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The second logo is drawn only if the first was saved. A failed save, such as into a folder
    // that does not exist, gives exit code 1; wrong usage gives 2.
    const bool ok = drawWordmark(out.filePath(QStringLiteral("orbalogo2@4x.png")), QSize(1120, 280), QColor(0xFFE8681A))
                    && drawWordmark(out.filePath(QStringLiteral("TARNWOOD-LOGO.png")), QSize(1120, 280), QColor(0xFF2F6B4F));
    return ok ? 0 : 1;
}
