// Figures of the promotional carousel, measured on the real image side (stored catalog, media
// cache, catalog loader), the real view models and the QML main screen in a 1920×1080 window
// drawn by the software renderer (offscreen, no GPU), on real time:
//  - start: from the state's initialisation with a fresh, complete cached catalog of ten
//    1920×1080 JPEGs (no network) until the first frame that shows the first picture
//    (budget 150 ms);
//  - advance: from each 3-second step until the frame that shows the new picture (budget 16 ms),
//    and the longest the UI thread was held up meanwhile;
//  - memory: resident size while the carousel runs, sampled every 10 seconds (budget 100 MB,
//    flat).
//   carousel_figures [--seconds N]   (default 600)

#include "app/appservices.h"
#include "base/heaptuning.h"
#include "screens/framepacing.h"
#include "base/config.h"
#include "base/settingsstore.h"
#include "images/catalogstore.h"
#include "images/customer.h"
#include "images/imagecatalogloader.h"
#include "images/mediacache.h"
#include "screens/carouselmodel.h"
#include "screens/dialogstack.h"
#include "screens/fonts.h"
#include "screens/screenui.h"
#include "state/displaystate.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace {

constexpr int kPictures = 10;

QByteArray jpeg(int index)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor::fromHsv(index * 36, 200, 120));
    gradient.setColorAt(1, QColor::fromHsv((index * 36 + 60) % 360, 160, 230));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 40; ++i)
        painter.fillRect(QRect((i * 173 + index * 31) % 1800, (i * 97) % 1000, 120, 80), QColor::fromHsv(i * 9, 120, 250));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

QQuickItem *find(QQuickItem *item, const char *name)
{
    if (item->objectName() == QLatin1String(name) && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

// The picture of the carousel's current page has been decoded.
bool currentPictureReady(QQuickWindow *window)
{
    QQuickItem *pages = find(window->contentItem(), "carousel");
    auto *current = pages ? pages->property("currentItem").value<QQuickItem *>() : nullptr;
    QQuickItem *image = current ? find(current, "adImage") : nullptr;
    return image && image->property("status").toInt() == 1; // Image.Ready
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    drawUpdatesAtOnce();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_QUICK_BACKEND", "software", 0);
    returnLargeBlocksToTheSystem(); // as the display does
    QGuiApplication app(argc, argv);
    int seconds = 600;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--seconds"))
        seconds = args.at(2).toInt();
    if (seconds < 4) {
        std::fprintf(stderr, "usage: carousel_figures [--seconds N] (N >= 4)\n");
        return 2;
    }
    QTemporaryDir home;
    Config::setAppFlavor(Flavor::ORBA);
    installAppFonts();
    QtScheduler scheduler;

    // What an earlier run left: the pictures in the cache and a fresh, complete catalog.
    SettingsStore settings(home.filePath(QStringLiteral("settings")));
    settings.load();
    {
        CustomerDisplayMediaCache earlier(home.path(), scheduler);
        CustomerDisplayImageCatalog catalog{"bench", {}, "", "Bench", QDateTime::currentMSecsSinceEpoch()};
        for (int i = 0; i < kPictures; ++i) {
            const QString url = QStringLiteral("https://cdn.example/promo-%1.jpg").arg(i);
            if (!earlier.storeNow(url, jpeg(i)))
                return 1;
            catalog.imageUrls.push_back(url.toStdString());
        }
        SettingsCustomerDisplayImageCatalogStore(settings).write(catalog);
    }

    // This run. Nothing listens on the API's port: a request would only fail.
    QElapsedTimer clock;
    Customer customer;
    std::unique_ptr<CustomerDisplayMediaCache> media;
    std::unique_ptr<ImageCatalogLoader> loader;
    DialogStack dialogs{nullptr};
    AppLifecycle lifecycle;
    std::unique_ptr<DisplayState> state;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    media = std::make_unique<CustomerDisplayMediaCache>(home.path(), scheduler);
    loader = std::make_unique<ImageCatalogLoader>(settings, customer, *media, scheduler, QStringLiteral("http://127.0.0.1:9"));
    lifecycle.images = loader.get();
    state = std::make_unique<DisplayState>(DisplayState::Services{&settings, &dialogs, loader.get(), &lifecycle, &scheduler});
    loader->setState(*state);
    ScreenUi ui(*state, dialogs, engine, nullptr, scheduler);
    ui.showImages(customer, *media);
    engine.load(QUrl(QStringLiteral("qrc:/CustomerDisplay/Main.qml")));
    window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    window->resize(1920, 1080);
    window->show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The frame that shows a new picture: the first one swapped after it was decoded.
    qint64 markMs = -1;   // start of the interval being measured
    bool armed = false;   // the picture was ready when this frame began
    std::vector<double> *sink = nullptr;
    std::vector<double> startMs, advanceMs;
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] {
        if (markMs >= 0 && !armed && currentPictureReady(window))
            armed = true;
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (markMs >= 0 && armed) {
            sink->push_back(double(clock.nsecsElapsed()) / 1e6 - double(markMs));
            markMs = -1;
            armed = false;
        }
    }, Qt::DirectConnection);
    // A due frame keeps being asked for, as an animation in the cart or banner would.
    QTimer animation;
    QObject::connect(&animation, &QTimer::timeout, window, [window] { window->update(); });
    animation.start(16);
    // How late a 4 ms heartbeat comes: how long the UI thread was held up.
    double worstStallMs = 0;
    QElapsedTimer beat;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (beat.isValid())
            worstStallMs = std::max(worstStallMs, double(beat.nsecsElapsed()) / 1e6 - 4);
        beat.restart();
    });

    clock.start();
    markMs = 0;
    sink = &startMs;
    state->initState();
    state->update([](DisplayChange &change) {
        change.fields.currentStoreId = "bench"; // what pairing reads from RES_ID
        change.fields.connectionStatus = "connected";
    });
    loader->getImages(false);
    while (!startMs.size() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);

    sink = &advanceMs;
    QObject::connect(&ui.carousel(), &CarouselModel::currentIndexChanged, window, [&] {
        markMs = clock.elapsed();
        armed = false;
    });
    heartbeat.start(4);
    std::vector<double> rss;
    qint64 nextSample = clock.elapsed();
    const qint64 end = clock.elapsed() + qint64(seconds) * 1000;
    while (clock.elapsed() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() >= nextSample) {
            rss.push_back(residentMemoryMb());
            nextSample += 10000;
        }
    }
    rss.push_back(residentMemoryMb());
    state->dispose();

    std::printf("start to first picture: %.1f ms (budget 150)\n", startMs.empty() ? -1.0 : startMs.front());
    std::printf("advance to picture on screen: %zu steps, median %.1f ms, p95 %.1f ms, max %.1f ms (budget 16)\n",
                advanceMs.size(), percentile(advanceMs, 0.5), percentile(advanceMs, 0.95),
                advanceMs.empty() ? 0.0 : *std::max_element(advanceMs.begin(), advanceMs.end()));
    std::printf("longest UI-thread stall during the run: %.1f ms\n", worstStallMs);
    std::printf("resident memory every 10 s (MB):");
    for (const double mb : rss)
        std::printf(" %.1f", mb);
    std::printf("\n");
    std::printf("resident memory over %d s: first %.1f MB, min %.1f, max %.1f, last %.1f (budget 100, flat)\n", seconds,
                rss.front(), *std::min_element(rss.begin(), rss.end()), *std::max_element(rss.begin(), rss.end()),
                rss.back());
    return startMs.empty() || advanceMs.empty() ? 1 : 0;
}
