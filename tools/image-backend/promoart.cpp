// Draws the demo's promotional pictures and shop logo, and the catalog.json that the image
// back end serves them from: made here at build time, so the demo needs no downloaded art.
//   promo-art <folder> [store id]
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// One row of the table below. The background runs from `from` to `to`, while `accent` colors the
// light discs, the plate's rim and the smaller text. The texts are decoded as UTF-8 when drawn.
struct Picture
{
    const char *file;
    const char *headline;
    const char *line;
    QColor from;
    QColor to;
    QColor accent;
};

const Picture kPictures[] = {
    {"coffee.jpg", "Morning Flat White", "Any size, any milk \u2022 $4.50", QColor("#3B2418"), QColor("#A0613A"), QColor("#F3D9B1")},
    {"lunch.jpg", "Lunch Deal", "Burger, fries and a drink \u2022 $14.90", QColor("#8E2A12"), QColor("#E8681A"), QColor("#FFE3A3")},
    {"bakery.jpg", "Baked This Morning", "Croissants, scrolls and sourdough", QColor("#6B4F1D"), QColor("#D9A441"), QColor("#FFF4DC")},
    {"smoothie.jpg", "Green Smoothies", "Two for $9 until 3 pm", QColor("#184D2E"), QColor("#5DAA5B"), QColor("#E4F6C8")},
};

void drawPicture(const Picture &p, const QString &path)
{
    // A new QImage holds undefined pixels; the gradient fill below covers the whole area before
    // anything else is drawn.
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 1920, 1080);
    background.setColorAt(0, p.from);
    background.setColorAt(1, p.to);
    painter.fillRect(image.rect(), background);

    // Soft discs of light, placed by a fixed rule so every build draws the same picture.
    for (int i = 0; i < 7; ++i) {
        // The remainder scatters the height while x moves evenly: disc 0 sits at (260, 220), disc
        // 1 at (520, 617) and disc 2 at (780, 314).
        const QPointF centre(260 + i * 260, 220 + ((i * 397) % 700));
        // Varies from 120 to 279 over the seven discs; disc 4 gets 120 + 212 % 180 = 152.
        const qreal radius = 120 + (i * 53) % 180;
        QRadialGradient glow(centre, radius);
        QColor light = p.accent;
        light.setAlpha(70);
        glow.setColorAt(0, light);
        // Fades to the same color at zero alpha, so the edge of the disc disappears without a
        // tint.
        light.setAlpha(0);
        glow.setColorAt(1, light);
        painter.setBrush(glow);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, radius, radius);
    }
    // A plate: a ring with a shadow.
    painter.setBrush(QColor(0, 0, 0, 60));
    // The shadow goes first, a little larger than the plate and moved 10 right and 25 down, so
    // that it shows mainly at the lower edge.
    painter.drawEllipse(QPointF(1440, 585), 330, 330);
    painter.setBrush(p.accent);
    painter.drawEllipse(QPointF(1430, 560), 320, 320);
    painter.setBrush(p.to.lighter(120));
    painter.drawEllipse(QPointF(1430, 560), 230, 230);

    QFont headline(QStringLiteral("DejaVu Sans"));
    // Sizes are in pixels, not points, so the text keeps its proportion to the picture whatever
    // the screen resolution.
    headline.setPixelSize(112);
    headline.setWeight(QFont::Black);
    painter.setFont(headline);
    painter.setPen(QColor(0, 0, 0, 70));
    // The dark copy lies 4 pixels right and down from the white one. Both rectangles have the same
    // size, so the two copies wrap at the same words.
    painter.drawText(QRectF(124, 384, 1000, 300), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                     QString::fromUtf8(p.headline));
    painter.setPen(Qt::white);
    // Bottom alignment makes a headline of one or two lines end at 680, just above the smaller
    // text that starts at 700.
    painter.drawText(QRectF(120, 380, 1000, 300), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                     QString::fromUtf8(p.headline));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(48);
    painter.setFont(line);
    painter.setPen(p.accent);
    painter.drawText(QRectF(124, 700, 1100, 80), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(p.line));
    // Painting has to be finished before the image is saved.
    painter.end();
    image.save(path, "JPG", 88);
}

void drawLogo(const QString &path)
{
    QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
    // Sets every pixel, since a new image is not cleared; PNG then keeps the background
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#E8681A"));
    painter.drawEllipse(QPointF(150, 150), 110, 110);
    painter.setBrush(Qt::white);
    // Turns the disc into a ring. The middle is painted white and is not a hole, so it stays white
    // on a dark background.
    painter.drawEllipse(QPointF(150, 150), 52, 52);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(84);
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(QColor("#1C1A17"));
    painter.drawText(QRectF(280, 60, 320, 180), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Cafe\nDemo"));
    painter.end();
    image.save(path, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text with QPainter needs the font system that QGuiApplication sets up, even though
    // no window is opened.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: promo-art <folder> [store id]\n");
        return 2;
    }
    const QString folder = args.at(1);
    const QString store = args.size() > 2 ? args.at(2) : QStringLiteral("512");
    // Creates missing parent folders too, and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "promo-art: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    QStringList files;
    for (const Picture &picture : kPictures) {
        drawPicture(picture, QDir(folder).filePath(QLatin1String(picture.file)));
        // Quoted here so that joining the list with commas gives the JSON array, in the order of
        // the table.
        files.append(QStringLiteral("\"%1\"").arg(QLatin1String(picture.file)));
    }
    drawLogo(QDir(folder).filePath(QStringLiteral("logo.png")));
    QFile description(QDir(folder).filePath(QStringLiteral("catalog.json")));
    if (!description.open(QIODevice::WriteOnly))
        return 1;
    // Both values go through a single arg() call, which fills the two places in one pass; a "%2"
    // inside the store id would therefore not be replaced again.
    description.write(QStringLiteral("{\"stores\": {\"%1\": {\"name\": \"Cafe Demo\", \"logo\": \"logo.png\", "
                                     "\"images\": [%2]}}}\n")
                          .arg(store, files.join(QStringLiteral(", ")))
                          .toUtf8());
    return 0;
}
