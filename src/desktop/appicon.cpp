// Draws the application and tray icon: a small screen with receipt lines on the brand orange.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// Every measure is a fraction of `size`, so the picture is the same at any size: the corner radius
// is 12.8 at 64 and 51.2 at 256. Later shapes cover earlier ones, so the order of drawing matters.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal s = size;
    painter.setBrush(QColor(0xFFE8681A));
    painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.2, s * 0.2);
    // The screen and its stand.
    painter.setBrush(QColor(0xFFFBFAF8));
    painter.drawRoundedRect(QRectF(s * 0.16, s * 0.18, s * 0.68, s * 0.5), s * 0.06, s * 0.06);
    painter.drawRect(QRectF(s * 0.44, s * 0.68, s * 0.12, s * 0.1));
    painter.drawRoundedRect(QRectF(s * 0.3, s * 0.76, s * 0.4, s * 0.07), s * 0.03, s * 0.03);
    // Receipt lines on the screen.
    painter.setBrush(QColor(0xFF1C1A17));
    for (int line = 0; line < 3; ++line)
        painter.drawRect(QRectF(s * 0.26, s * (0.29 + line * 0.11), s * (line == 2 ? 0.3 : 0.48), s * 0.05));
    // Ends painting before the image is handed out, so no painter is still active on it.
    painter.end();
    return image;
}

} // namespace

// Exits with 2 on a wrong argument count and 1 when a save fails; after a failed first save the
// second is not tried.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: cd-app-icon <assets folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const bool ok = drawIcon(64).save(out.filePath(QStringLiteral("orba_icon.ico")), "ICO")
                    && drawIcon(256).save(out.filePath(QStringLiteral("customer-display.png")), "PNG");
    return ok ? 0 : 1;
}
