#pragma once
// The display's main screen in a window of its own, with a display state, its dialogs and a
// settings store in a folder of its choosing: what the snapshot tool draws and what the screen
// benchmarks measure. Runs on any platform plugin; the tools pick offscreen and software.

#include "app/appservices.h"
#include "state/displayservices.h"
#include "screens/dialogstack.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Customer;
class CustomerDisplayMediaCache;
class DisplayState;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class ScreenModel;
class ScreenUi;
class SettingsStore;

// One display with its QML main screen. The window is created by show(); until then only the
// view models exist, which is enough to read the screen's texts.
class OffscreenScreen
{
public:
    // Loads the settings store in `settingsFolder`, or in a temporary folder removed afterwards
    // when it is empty. Null with a reason in `error` when the store cannot be used.
    static std::unique_ptr<OffscreenScreen> create(const QString &settingsFolder = QString(),
                                                   QString *error = nullptr);
    ~OffscreenScreen();
    OffscreenScreen(const OffscreenScreen &) = delete;
    OffscreenScreen &operator=(const OffscreenScreen &) = delete;

    DisplayState &state() { return *m_state; }
    DialogStack &dialogs() { return m_dialogs; }
    ScreenModel &model();
    SettingsStore &settings() { return *m_settings; }
    // Pairing and the channel: set lifecycle().link before start() to connect to a relay.
    AppLifecycle &lifecycle() { return m_lifecycle; }
    Scheduler &scheduler() { return m_scheduler; }

    // The state's initialisation, as the application runs it once its screen is loaded.
    void start();
    // Sets connectionStatus in one change of the state ("connected" hides the banner).
    void setConnectionStatus(const std::string &status);

    // Applies one line of an event script: blank lines and lines starting with '#' are skipped,
    // anything else must be one JSON object and goes through customerDisplayEvent. False with
    // a reason in `error` when the line is rejected; the state is then as it was.
    bool applyLine(std::string_view line, std::string *error = nullptr);
    // Every line of `content`; `rejected` is told the 1-based number and the reason of each
    // rejected line. Returns how many were rejected.
    int applyScript(std::string_view content,
                    const std::function<void(int line, const std::string &why)> &rejected = {});

    // Shows the picture files as the promotional images, from a media cache of its own, as if
    // the catalog refresh had cached them. False with a reason when one does not decode.
    bool showPictures(const QStringList &files, QString *error = nullptr);

    // Loads the main screen into a window of `size` and shows it. False with a reason when the
    // QML does not load.
    bool show(QSize size, QString *error = nullptr);
    // Null before show().
    QQuickWindow *window() const { return m_window; }
    // Runs the event loop for `ms` milliseconds: animations run, timers fire, frames are drawn.
    static void runFor(int ms);
    // Whether the page of the screen's mode is made and on show: the cart and payment pages are
    // made in the background the first time they show, and the page before stays until then.
    bool pagesSettled() const;
    // Runs the event loop until pagesSettled(), for at most `ms`; false if it never was.
    bool waitForPages(int ms = 10000);
    // Draws the window as it is now.
    QImage grab();

private:
    OffscreenScreen() = default;

    QTemporaryDir m_temporary;
    std::unique_ptr<SettingsStore> m_settings;
    DialogStack m_dialogs{nullptr};
    NoImages m_images;
    QTemporaryDir m_mediaFolder;
    std::unique_ptr<Customer> m_customer;
    std::unique_ptr<CustomerDisplayMediaCache> m_media;
    AppLifecycle m_lifecycle;
    QtScheduler m_scheduler;
    std::unique_ptr<DisplayState> m_state;
    // Destroyed in reverse: the window before the view models, the view models before the
    // engine that parents them.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ScreenUi> m_ui;
    std::unique_ptr<QObject> m_root;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_pages = nullptr;
};
