// Composition root of the display: settings, flavour, window and the QML main screen.
#include "app/appservices.h"
#include "app/displaywiring.h"
#include "base/config.h"
#include "base/heaptuning.h"
#include "base/settingsstore.h"
#include "desktop/leaving.h"
#include "desktop/singleinstance.h"
#include "desktop/systemtray.h"
#include "desktop/windowcontroller.h"
#include "images/customer.h"
#include "images/imagecatalogloader.h"
#include "images/mediacache.h"
#include "images/picturepool.h"
#include "link/backendsettings.h"
#include "link/pairing.h"
#include "screens/dialogstack.h"
#include "screens/fonts.h"
#include "screens/framepacing.h"
#include "screens/screenmodel.h"
#include "screens/screenui.h"
#include "screens/uiloadreport.h"
#include "state/displaystate.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace {

// The debug log is standard output, one line per message, no levels.
void logToStdout(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::fprintf(stdout, "%s\n", qPrintable(message));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    returnLargeBlocksToTheSystem();
    qInstallMessageHandler(logToStdout);
    drawUpdatesAtOnce();
    QApplication app(argc, argv);
    paintFramesOnARenderThread();
    QApplication::setApplicationName(QStringLiteral("Customer Display"));
    // The window's close control is ignored; the program is left from the tray menu.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the settings are read: a second start must not touch them.
    SingleInstance instance(SettingsStore::defaultFolder());
    if (instance.claim() == SingleInstance::Claim::AlreadyRunning) {
        const bool asked = instance.askRunningToShow();
        qInfo().noquote() << (asked ? "Customer Display is already running: asked it to show its window"
                                    : "Customer Display is already running (it did not answer)");
        return 0;
    }

    SettingsStore settings(SettingsStore::defaultFolder());
    QString loadError;
    if (!settings.load(&loadError)) {
        std::fprintf(stderr, "customer-display: cannot open the settings store: %s\n",
                     qPrintable(loadError));
        return 1;
    }

    const BackendSettings backend = BackendSettings::fromEnvironment();
    if (const QString problem = backend.validate(); !problem.isEmpty()) {
        std::fprintf(stderr, "customer-display: %s\n", qPrintable(problem));
        return 2;
    }

    Config::setAppFlavor(Flavor::ORBA);
    Config::setEndPointOverride(backend.restBase.toStdString());

    installAppFonts();

    QtScheduler scheduler;
    Customer customer;
    CustomerDisplayMediaCache mediaCache(CustomerDisplayMediaCache::defaultRootFolder(), scheduler);
    ImageCatalogLoader images(settings, customer, mediaCache, scheduler, QString::fromStdString(Config::endPoint()));
    AppLifecycle lifecycle;
    lifecycle.images = &images;
    SystemClipboard clipboard;
    DialogStack dialogs(&clipboard);
    DisplayState state({&settings, &dialogs, &images, &lifecycle, &scheduler});
    images.setState(state);
    // Declared after the state, so it is destroyed first.
    LinkService link(displayPorts(state), backend.relayUrl(), scheduler);
    lifecycle.link = &link;
    // Once the display is quiet, the decoded pictures no page shows any more, the memory kept for
    // the next big cart and the heap's free pages go back to the system.
    QuietHeapTrim heapTrim(scheduler, QuietHeapTrim::kQuiet, [&link] {
        sharedPicturePool().releaseUnused();
        giveBackIdleMemory(link);
    });
    const QMetaObject::Connection trimWhenQuiet =
        QObject::connect(&state, &DisplayState::rebuildRequested, &state, [&heapTrim] { heapTrim.activity(); });
    // The link and the state outlive the trim and may still change on the way out.
    const auto endTrim = qScopeGuard([&trimWhenQuiet] { QObject::disconnect(trimWhenQuiet); });

    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &state,
                     &DisplayState::didChangeAppLifecycleState);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &state, [&state] { state._persistFontConfig(); });

    WindowController windowController;
    windowController.setScreenSetting(qEnvironmentVariable("CUSTOMER_DISPLAY_SCREEN"));
    QObject::connect(&instance, &SingleInstance::showRequested, &windowController, &WindowController::show);
    Leaving leaving(settings, [&instance](int code) {
        instance.release();
        Leaving::endProcessNow(code);
    });
    leaving.watchSignals();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &leaving, &Leaving::flush);
    SystemTray tray(state, windowController, scheduler, [&leaving] { leaving.leave(); });
    lifecycle.systemTray = [&tray] { tray.initSystemTray(); };
    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app,
                     [&windowController](QObject *object, const QUrl &) {
                         if (auto *window = qobject_cast<QQuickWindow *>(object)) {
                             windowController.attach(window);
                             windowController.show();
                         }
                     });
    ScreenUi screens(state, dialogs, engine, &windowController, scheduler);
    screens.showImages(customer, mediaCache);
    engine.load(QUrl(QStringLiteral("qrc:/CustomerDisplay/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "customer-display: the main screen failed to load\n");
        return 3;
    }

    // However many events arrive, the screen is rebuilt at most once per frame it draws.
    screens.model().paceByFrames(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()));
    // Behind a flood of events, frames give way to catching up.
    screens.model().drawLessWhileBehind([&link] { return eventsWaiting(link); });
    releaseOldLinesInBackground(state);

    // Frames, rebuilds and the UI thread's longest busy stretch, for the flood and soak scripts.
    std::unique_ptr<UiLoadReport> uiReport;
    if (const int periodMs = uiReportPeriodMs(qEnvironmentVariable("CUSTOMER_DISPLAY_UI_REPORT")); periodMs > 0) {
        uiReport = std::make_unique<UiLoadReport>(screens.model(), scheduler, periodMs,
                                                  [](const QString &line) { qInfo().noquote() << line; });
        uiReport->watch(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()));
    }

    state.initState();
    const int code = QApplication::exec();
    state.dispose();
    settings.flushNow();
    return code;
}
