// Draws the display's main screen after a script of POS events into a PNG, with no window
// system and the software renderer, and prints the texts of the cart's line tiles or of the
// payment screen; see docs/demo.md.
#include "offscreenscreen.h"

#include "base/config.h"
#include "base/textform.h"
#include "screens/fonts.h"
#include "screens/screenmodel.h"
#include "readinput.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <string>

// Names the QML module's plugin class, so that a static link keeps it and the module's types are
// registered when the engine loads the main screen.
Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace json = boost::json;

namespace {

// Far more than any script a person writes; keeps a runaway pipe from filling memory.
constexpr qint64 MaxInputBytes = 256 * 1024 * 1024;
// Long enough for the cart's scroll to its end and a dialog's fade-in (300 ms each).
constexpr int DefaultSettleMs = 600;
// The empty screen's first frames, before the events arrive.
constexpr int FirstFrameMs = 100;
// Bounds each side of the window. At 4 bytes a pixel the largest picture, 8192 by 8192, takes 256
// MiB.
constexpr int MaxSide = 8192;

// BadUsage is for a command line that is wrong in itself, found before any file is read. CannotRun
// is for what fails afterwards: reading, loading, rejected events, drawing or writing. Drawn is
// also the result of a run that prints JSON and makes no picture.
enum ExitCode { Drawn = 0, CannotRun = 1, BadUsage = 2 };

// The display's own debug lines ("writing terminal id ...") say nothing about the picture;
// warnings, QML errors among them, do.
void warningsOnly(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Everything let through goes to standard error, because standard output carries the JSON of
    // --texts and --geometry.
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Hands the code back, so that main can report and leave in one statement, "return fail(...)".
int fail(ExitCode code, const QString &line)
{
    std::fprintf(stderr, "snapshot: %s\n", qPrintable(line));
    return code;
}

// Takes "1920x1080" apart into a width and a height. At most five digits a side means toInt()
// cannot overflow; the range check then turns down what the pattern lets by, such as "0x600" or
// "99999x10". In that case `size` has already been written, so use it only after true.
bool parseSize(const QString &text, QSize &size)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    return size.width() > 0 && size.height() > 0 && size.width() <= MaxSide && size.height() <= MaxSide;
}

// Keeps two cases apart in the output: a text that is absent (an empty map) becomes null, while
// one that is there but has nothing in it becomes "".
json::value textOf(const QVariant &styled)
{
    const QVariantMap map = styled.toMap();
    if (map.isEmpty())
        return nullptr;
    return json::string(map.value(QStringLiteral("text")).toString().toStdString());
}

// For values that are bare strings rather than maps with a "text" entry. It gives a JSON string
// even for a missing value, which becomes "", so callers that want null have to decide that
// themselves.
json::value plainText(const QVariant &text)
{
    return json::string(text.toString().toStdString());
}

// The texts of one line tile as the screen model hands them to the view, in the order shown.
json::object tileTexts(const QVariantMap &tile)
{
    // The looks and the texts of the chips come as two lists matched by position. The looks set
    // the count, and value(i) gives an empty string past the end, so three looks with two texts
    // print a third chip with the text "" instead of reading out of range.
    json::array chips;
    const QVariantList looks = tile.value(QStringLiteral("chips")).toList();
    const QStringList texts = tile.value(QStringLiteral("chipTexts")).toStringList();
    for (qsizetype i = 0; i < looks.size(); ++i)
        chips.push_back(json::object{{"kind", looks[i].toMap().value(QStringLiteral("kind")).toString().toStdString()},
                                     {"text", plainText(texts.value(i))}});
    const QVariantMap fee = tile.value(QStringLiteral("feeLabel")).toMap();
    // Stays null unless the tile says it has a combo header, so a line without one differs from a
    // header whose parts are all null.
    json::value comboHeader = nullptr;
    if (tile.value(QStringLiteral("hasComboHeader")).toBool()) {
        const QVariantMap combo = tile.value(QStringLiteral("comboHeader")).toMap();
        comboHeader = json::object{{"name", textOf(combo.value(QStringLiteral("name")))},
                                   {"pill", textOf(combo.value(QStringLiteral("pill")))},
                                   {"price", textOf(combo.value(QStringLiteral("price")))}};
    }
    // The flags choose between null and a text, not the text itself: a set flag with no text
    // prints "", and a clear flag prints null even if the tile still holds a text. The fee's
    // description hangs on showInfoButton in the same way.
    const bool hasDetail = tile.value(QStringLiteral("hasAmountDetail")).toBool();
    const bool hasVoidReason = tile.value(QStringLiteral("hasVoidReason")).toBool();
    return json::object{
        {"comboHeader", std::move(comboHeader)},
        {"name", plainText(tile.value(QStringLiteral("name")))},
        {"voided", tile.value(QStringLiteral("voided")).toBool()},
        {"feeInfo", fee.value(QStringLiteral("showInfoButton")).toBool()
                        ? json::value(fee.value(QStringLiteral("description")).toString().toStdString())
                        : json::value(nullptr)},
        {"quantity", plainText(tile.value(QStringLiteral("quantity")))},
        {"chips", std::move(chips)},
        {"amountKind", tile.value(QStringLiteral("amountKind")).toString().toStdString()},
        {"amount", plainText(tile.value(QStringLiteral("amount")))},
        {"amountDetail", hasDetail ? plainText(tile.value(QStringLiteral("amountDetail"))) : json::value(nullptr)},
        {"amountDetailStruck", tile.value(QStringLiteral("amountDetailStruck")).toBool()},
        {"voidReason", hasVoidReason ? plainText(tile.value(QStringLiteral("voidReason"))) : json::value(nullptr)},
    };
}

// One tile per line, so a diff of two runs reads line by line.
std::string cartTexts(ScreenModel &model)
{
    // The line breaks are put in by hand around each tile's text: no tiles give "[]", and tiles A
    // and B give "[", "A,", "B" and "]" on four lines. The model is read as it stands, so the
    // caller flushes it first.
    std::string out = "[";
    const TileListModel *tiles = model.tiles();
    for (int i = 0; i < tiles->rowCount(); ++i)
        out += (i ? ",\n" : "\n") + textform::textForm(json::value(tileTexts(tiles->tileMap(i))));
    out += tiles->rowCount() == 0 ? "]\n" : "\n]\n";
    return out;
}

// Collects matches depth first, an item before its children, and goes on below a match, so nested
// ones are found too. A hidden item ends the search of its branch, since nothing under it is on
// screen.
void findAll(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (!item->isVisible())
        return;
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        findAll(child, name, found);
}

// Gives the first visible match, depth first, or null. A hidden item of that name does not end the
// search, so a visible one elsewhere is still found. Qt reports an item as not visible when an
// ancestor is hidden, so nothing inside a hidden page can match.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Maps the item's own box to the window, which takes in its ancestors' positions and the list's
// scrolling. A tile at y 300 in a list scrolled by 100, whose viewport starts at y 80, comes out
// at 300 - 100 + 80 = 280.
json::object sceneRect(const QQuickItem *item)
{
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return json::object{{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

// Where the cart list's parts are in the window: the list's viewport, every tile it has made
// (by line index, with the labels of its chip row), the line under the header (the summary
// bar's edge in portrait) and the footer with the promotions and totals. Null parts are not on
// screen.
std::string cartGeometry(QQuickWindow *window)
{
    QQuickItem *root = window->contentItem();
    json::value list = nullptr;
    json::array tiles;
    // With no visible cart list, as when another page is on show, "list" stays null and "tiles"
    // stays empty; the other parts are still looked up.
    if (QQuickItem *view = findItem(root, QStringLiteral("cartList"))) {
        const int count = view->property("count").toInt();
        list = sceneRect(view);
        // The scroll values go in beside the rectangle because a list view may move its origin:
        // the distance scrolled from the top is contentY minus originY, not contentY alone.
        list.as_object()["count"] = count;
        list.as_object()["contentY"] = view->property("contentY").toDouble();
        list.as_object()["originY"] = view->property("originY").toDouble();
        for (int i = 0; i < count; ++i) {
            QQuickItem *tile = nullptr;
            // The list view's C++ class is not public in Qt, so the call goes through the
            // meta-object by name. A list view makes items just for the lines in or near its
            // viewport and gives null for the others; `tile` starts as null, so a call that fails
            // is passed over as well.
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile), Q_ARG(int, i));
            if (!tile || !tile->isVisible())
                continue;
            json::object rect = sceneRect(tile);
            // Lines without an item are left out of the array, so the place in "tiles" does not
            // tell which line it is; the index does.
            rect["index"] = i;
            QList<QQuickItem *> chips;
            findAll(tile, QStringLiteral("chip"), chips);
            json::array chipRects;
            for (const QQuickItem *chip : chips)
                chipRects.push_back(sceneRect(chip));
            rect["chips"] = std::move(chipRects);
            tiles.push_back(std::move(rect));
        }
    }
    // Looks one part up by object name from the window's root, and turns a part that is missing or
    // hidden into null.
    const auto part = [root](const char *name) -> json::value {
        QQuickItem *item = findItem(root, QString::fromLatin1(name));
        return item ? json::value(sceneRect(item)) : json::value(nullptr);
    };
    json::object geometry{{"window", json::array{window->width(), window->height()}},
                          {"list", std::move(list)},
                          {"tiles", std::move(tiles)},
                          {"headerRule", part("headerRule")},
                          {"summaryBar", part("summaryBar")},
                          {"footer", part("cartFooter")}};
    return textform::textForm(json::value(std::move(geometry))) + "\n";
}

// Makes [label, value] of a row, or null when there is no row. Each half can be null on its own: a
// row with a label and no value gives ["Tip", null].
json::value pairOf(const QVariant &row)
{
    const QVariantMap map = row.toMap();
    if (map.isEmpty())
        return nullptr;
    return json::array{textOf(map.value(QStringLiteral("label"))), textOf(map.value(QStringLiteral("value")))};
}

// The texts of the payment screen as the screen model hands them to the view: the form, and
// either the status page (chip, heading, explanation, rows as label/value pairs, the total, the
// message or notice, the balance box) or the QR card (title, subtitle, amount, the QR payload).
std::string paymentTexts(ScreenModel &model)
{
    // Flushed before the payment is read, since payment() hands out a copy that later changes of
    // the model would not reach.
    model.flush();
    const QVariantMap payment = model.payment();
    const std::string form = payment.value(QStringLiteral("form")).toString().toStdString();
    json::object texts{{"form", form}};
    // Any form other than "regular", an empty one included, is written out as the QR card. The two
    // branches write different keys, so a reader of the output has to look at "form" first.
    if (form == "regular") {
        json::array rows;
        for (const QVariant &row : payment.value(QStringLiteral("rows")).toList())
            rows.push_back(pairOf(row));
        const QVariantMap balance = payment.value(QStringLiteral("balance")).toMap();
        const std::string details = payment.value(QStringLiteral("details")).toString().toStdString();
        texts["statusClass"] = payment.value(QStringLiteral("statusClass")).toString().toStdString();
        texts["chip"] = textOf(payment.value(QStringLiteral("chip")));
        texts["heading"] = textOf(payment.value(QStringLiteral("heading")));
        texts["explanation"] = textOf(payment.value(QStringLiteral("explanation")));
        texts["rows"] = std::move(rows);
        // While the details are "pending" the total is null, whatever the model holds for it.
        texts["total"] = details == "pending" ? json::value(nullptr) : pairOf(payment.value(QStringLiteral("total")));
        texts["message"] = textOf(payment.value(QStringLiteral("pendingMessage")));
        texts["notice"] = textOf(payment.value(QStringLiteral("notice")));
        const std::string kind = balance.value(QStringLiteral("kind")).toString().toStdString();
        // Just the kind "none" gives null here. Other kinds print an object, with null for a label
        // or text that the balance lacks.
        texts["balance"] = kind == "none" ? json::value(nullptr)
                                          : json::object{{"kind", kind},
                                                         {"label", textOf(balance.value(QStringLiteral("label")))},
                                                         {"text", textOf(balance.value(QStringLiteral("text")))}};
    } else {
        // The QR card's texts sit one level down, in a map of their own. Its payload is a bare
        // string and not a styled text, which is why it does not go through textOf().
        const QVariantMap qr = payment.value(QStringLiteral("qr")).toMap();
        texts["title"] = textOf(qr.value(QStringLiteral("title")));
        texts["subtitle"] = textOf(qr.value(QStringLiteral("subtitle")));
        texts["amountCaption"] = textOf(qr.value(QStringLiteral("amountCaption")));
        texts["amount"] = textOf(qr.value(QStringLiteral("amount")));
        texts["spread"] = pairOf(qr.value(QStringLiteral("spread")));
        texts["qrPayload"] = qr.value(QStringLiteral("payload")).toString().toStdString();
    }
    // The "payment" wrapper lets a reader tell this output, an object, from the cart's, which is
    // an array.
    return textform::textForm(json::value(json::object{{"payment", std::move(texts)}})) + "\n";
}

} // namespace

// Checks the whole command line first, then reads the script, then builds the display and applies
// the events. Output comes last, so a run that fails before that point leaves no picture and no
// JSON behind.
int main(int argc, char **argv)
{
    // No window system and no GPU: the pictures look the same on every machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Like the platform name, this has to be in the environment before the application object and
    // the first window exist, since Qt reads them as those are made.
    qputenv("QT_QUICK_BACKEND", "software");
    // A scale factor inherited from the user's session would change the picture's size: with 2, a
    // 1920x1080 window is drawn as 3840x2160 pixels.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    // Installed ahead of the application object, so that messages from Qt's own start are filtered
    // too.
    qInstallMessageHandler(warningsOnly);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("snapshot"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Applies a script of POS events (one JSON object per line; blank lines, lines starting\n"
        "with # and {\"_delay_ms\": N} pauses do nothing) to a fresh display and draws its main\n"
        "screen, with any dialog the events left open, into a PNG. The display looks connected\n"
        "unless --disconnected is given."));
    parser.addHelpOption();
    const QCommandLineOption eventsOption(QStringLiteral("events"), QStringLiteral("The script, or - for standard input (default: no events)."),
                                          QStringLiteral("file"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size in pixels (default 1920x1080)."),
                                        QStringLiteral("WxH"), QStringLiteral("1920x1080"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Where to write the PNG."), QStringLiteral("file"));
    const QCommandLineOption textsOption(QStringLiteral("texts"),
                                         QStringLiteral("Print the screen's texts as JSON on standard output: the cart's line tiles,\n"
                                                        "or {\"payment\": ...} while the payment screen shows."));
    const QCommandLineOption disconnectedOption(QStringLiteral("disconnected"),
                                                QStringLiteral("Leave the display unconnected, so the red banner shows."));
    const QCommandLineOption settleOption(QStringLiteral("settle"),
                                          QStringLiteral("Milliseconds the screen runs before it is drawn (default 600)."),
                                          QStringLiteral("ms"), QString::number(DefaultSettleMs));
    const QCommandLineOption geometryOption(
        QStringLiteral("geometry"),
        QStringLiteral("Print where the cart list, its tiles and their chips, the header's line and the footer are, as JSON\n"
                       "on standard output."));
    const QCommandLineOption pictureOption(QStringLiteral("picture"),
                                           QStringLiteral("A promotional picture to show, as if the store's catalog listed it; repeat for more."),
                                           QStringLiteral("file"));
    parser.addOptions({eventsOption, sizeOption, outOption, textsOption, geometryOption, disconnectedOption, settleOption,
                       pictureOption});
    // parse() reports a bad option and returns, where process() would print and exit with its own
    // code; this way the run ends with BadUsage. The price is that --help has to be handled by
    // hand.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(BadUsage, parser.errorText());
    // showHelp() exits the process and does not return. It stands before the other checks, so
    // --help works next to arguments that they would refuse.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(Drawn);
    // A script is given with --events; a bare file name is refused, as the run would otherwise go
    // on without its events.
    if (!parser.positionalArguments().isEmpty())
        return fail(BadUsage, QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst()));
    QSize size;
    if (!parseSize(parser.value(sizeOption), size))
        return fail(BadUsage, QStringLiteral("--size needs WIDTHxHEIGHT from 1 to %1, not \"%2\"").arg(MaxSide).arg(parser.value(sizeOption)));
    // toInt() gives 0 for text that is no number, and 0 is a legal settle time, so `ok` is what
    // tells "abc" from "0".
    bool ok = false;
    const int settleMs = parser.value(settleOption).toInt(&ok);
    if (!ok || settleMs < 0 || settleMs > 60000)
        return fail(BadUsage, QStringLiteral("--settle needs milliseconds from 0 to 60000"));
    const QString out = parser.value(outOption);
    const bool geometry = parser.isSet(geometryOption);
    // At least one output has to be asked for; --events alone ends with BadUsage.
    if (out.isEmpty() && !parser.isSet(textsOption) && !geometry)
        return fail(BadUsage, QStringLiteral("nothing to do: give --out, --texts or --geometry"));

    QByteArray script;
    QString error;
    const QString eventsPath = parser.value(eventsOption);
    // Without --events the script stays empty and the fresh screen is what gets drawn or printed.
    // An unreadable script ends the run before any display is built.
    if (!eventsPath.isEmpty() && !readInput(eventsPath, MaxInputBytes, script, error))
        return fail(CannotRun, error);

    // Both come after the application object and before the screen is made, so the state, the view
    // models and the QML start with the flavor and the fonts in place.
    Config::setAppFlavor(Flavor::ORBA);
    installAppFonts();

    // The empty folder name makes the screen use a temporary one, so no settings carry over from
    // one run to the next.
    std::unique_ptr<OffscreenScreen> screen = OffscreenScreen::create(QString(), &error);
    if (!screen)
        return fail(CannotRun, QStringLiteral("settings: %1").arg(error));
    // show() sets the viewport too, but a run with --texts alone never calls it; without this line
    // its texts would be made for a viewport that ignores --size.
    screen->model().setViewport(size.width(), size.height());
    if (parser.isSet(pictureOption) && !screen->showPictures(parser.values(pictureOption), &error))
        return fail(CannotRun, error);
    // As on a counter: the screen is up before the first event arrives.
    const bool draw = !out.isEmpty() || geometry;
    // With --texts alone no window is made and no QML is loaded: the texts come straight from the
    // view models, and the waits are skipped.
    if (draw && !screen->show(size, &error))
        return fail(CannotRun, QStringLiteral("the main screen failed to load: %1").arg(error));
    screen->start();
    if (!parser.isSet(disconnectedOption))
        screen->setConnectionStatus("connected");
    if (draw)
        OffscreenScreen::runFor(FirstFrameMs);
    // Goes through the whole script even after a rejected line, so one run reports every bad line,
    // in the form "snapshot: events.jsonl:3: not JSON: ...". The view points into `script`, which
    // outlives the call.
    const int rejected = screen->applyScript(std::string_view(script.constData(), std::size_t(script.size())),
                                             [&eventsPath](int line, const std::string &why) {
                                                 std::fprintf(stderr, "snapshot: %s:%d: %s\n", qPrintable(eventsPath),
                                                              line, why.c_str());
                                             });
    // One rejected line is enough to stop, although the good lines around it have been applied: a
    // picture of half a script would look like a valid result.
    if (rejected > 0)
        return fail(CannotRun, QStringLiteral("%1 line(s) of %2 were rejected; nothing drawn").arg(rejected).arg(eventsPath));

    if (draw) {
        // The cart and payment pages are made in the background the first time they show: the
        // settle runs from when the page is on show.
        screen->model().flush();
        // The 10 s in the message is the default limit of waitForPages(); change the two together.
        if (!screen->waitForPages())
            return fail(CannotRun, QStringLiteral("the screen's page was not made within 10 s"));
        OffscreenScreen::runFor(settleMs);
    }
    if (!out.isEmpty()) {
        const QImage picture = screen->grab();
        if (picture.isNull())
            return fail(CannotRun, QStringLiteral("the window could not be drawn"));
        // The format is named, so the file's extension does not choose it: --out shot.jpg still
        // gets PNG data.
        if (!picture.save(out, "PNG"))
            return fail(CannotRun, QStringLiteral("cannot write %1").arg(out));
    }
    if (geometry) {
        // Measured as drawn: a frame lays out what is still waiting for one, and what that
        // layout sets off settles before the parts are read.
        screen->grab();
        OffscreenScreen::runFor(FirstFrameMs);
        screen->grab();
        const std::string text = cartGeometry(screen->window());
        // With --geometry and --texts together, standard output carries two JSON documents one
        // after the other, this one first, each ended by a line break.
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (parser.isSet(textsOption)) {
        // Needed for a run with --texts alone, which has skipped the flush before drawing;
        // cartTexts() relies on it.
        screen->model().flush();
        const std::string texts = screen->model().mode() == QLatin1String("payment") ? paymentTexts(screen->model())
                                                                                       : cartTexts(screen->model());
        std::fwrite(texts.data(), 1, texts.size(), stdout);
        // Pushes the text out while the screen and the application are still whole, before their
        // teardown on return.
        std::fflush(stdout);
    }
    return Drawn;
}
