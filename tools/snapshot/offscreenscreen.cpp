/*
 * Puts a complete display together around one DisplayState and drives it from code. create()
 * builds the settings store, the state, the QML engine and the ScreenUi in that order, each on top
 * of the earlier ones, and the destructor takes them down in an order of its own. Event lines pass
 * through applyLine() into the state, and model() gives the texts that result. A window comes with
 * show() alone; after it, runFor() and waitForPages() turn the event loop so that pages, timers
 * and animations get on, and grab() takes the picture.
 */
#include "offscreenscreen.h"

#include "state/displaystate.h"
#include "base/jsonparse.h"
#include "base/settingsstore.h"
#include "images/customer.h"
#include "images/mediacache.h"
#include "state/customerdisplayevent.h"
#include "screens/screenmodel.h"
#include "screens/screenui.h"
#include "readinput.h"


#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <exception>

namespace json = boost::json;

std::unique_ptr<OffscreenScreen> OffscreenScreen::create(const QString &settingsFolder, QString *error)
{
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<OffscreenScreen> screen(new OffscreenScreen);
    QString folder = settingsFolder;
    if (folder.isEmpty()) {
        if (!screen->m_temporary.isValid()) {
            if (error)
                *error = QStringLiteral("cannot create a temporary folder: %1").arg(screen->m_temporary.errorString());
            return nullptr;
        }
        folder = screen->m_temporary.path();
    }
    screen->m_settings = std::make_unique<SettingsStore>(folder);
    // Returning here destroys a screen that has no state, engine or ScreenUi yet, which is why the
    // destructor tests its pointers before using them.
    if (!screen->m_settings->load(error))
        return nullptr;
    // The state is given the addresses of members, so the screen must stay where it was made; it
    // is not copyable and is handed out by unique_ptr.
    screen->m_state = std::make_unique<DisplayState>(DisplayState::Services{
        screen->m_settings.get(), &screen->m_dialogs, &screen->m_images, &screen->m_lifecycle, &screen->m_scheduler});
    screen->m_engine = std::make_unique<QQmlEngine>();
    screen->m_ui = std::make_unique<ScreenUi>(*screen->m_state, screen->m_dialogs, *screen->m_engine, nullptr,
                                              screen->m_scheduler);
    return screen;
}

OffscreenScreen::~OffscreenScreen()
{
    // The window belongs to m_root, and m_window just points at it, so it is cleared and not
    // deleted.
    m_root.reset();
    m_window = nullptr;
    // Tiles the list let go of wait for the event loop to delete them. Deleted later still,
    // after the application has begun to go, their texts would ask a font database that is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_state)
        m_state->dispose();
    // The ScreenUi was given references to the engine and, by showPictures(), to the media cache,
    // so it goes before both.
    m_ui.reset();
    m_engine.reset();
    m_media.reset();
    // Comes last, so that a setting changed during the teardown above is still written, and while
    // the temporary folder still exists.
    if (m_settings)
        m_settings->flushNow();
}

bool OffscreenScreen::showPictures(const QStringList &files, QString *error)
{
    // The cache and the customer are made on the first call and kept; a later call just replaces
    // the list of pictures.
    if (!m_media) {
        m_customer = std::make_unique<Customer>();
        m_media = std::make_unique<CustomerDisplayMediaCache>(m_mediaFolder.path(), m_scheduler);
        m_ui->showImages(*m_customer, *m_media);
    }
    std::vector<std::string> urls;
    for (const QString &path : files) {
        QFile file(path);
        // The cache is keyed by address, so each file gets a made-up one from its name without the
        // folder. The .invalid domain is reserved and never resolves, so the picture can come from
        // the cache alone.
        const QString url = QStringLiteral("https://pictures.invalid/") + QFileInfo(path).fileName();
        if (!file.open(QIODevice::ReadOnly) || !m_media->storeNow(url, file.readAll())) {
            if (error)
                *error = QStringLiteral("%1 is not a picture that can be shown").arg(path);
            return false;
        }
        urls.push_back(url.toStdString());
    }
    // Reached when all files have been stored; after a failure the customer keeps the list it had.
    m_customer->replaceImages(urls);
    return true;
}

ScreenModel &OffscreenScreen::model()
{
    return m_ui->model();
}

void OffscreenScreen::start()
{
    m_state->initState();
}

void OffscreenScreen::setConnectionStatus(const std::string &status)
{
    m_state->setConnectionStatus(status);
}

bool OffscreenScreen::applyLine(std::string_view line, std::string *error)
{
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#')
        return true;
    const auto reject = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    std::error_code parseError;
    json::value event = parseJson(text, parseError);
    if (parseError)
        return reject("not JSON: " + parseError.message());
    // The message names what was found instead: the line [1,2] gives "not a JSON object: array".
    if (!event.is_object())
        return reject("not a JSON object: " + std::string(json::to_string(event.kind())));
    try {
        // The handler reports an event it cannot take by throwing; here that becomes a rejection,
        // so one bad event does not end the script.
        customerDisplayEvent(*m_state, std::move(event.get_object()));
    } catch (const std::exception &failure) {
        return reject(failure.what());
    }
    return true;
}

int OffscreenScreen::applyScript(std::string_view content,
                                 const std::function<void(int line, const std::string &why)> &rejected)
{
    int lineNumber = 0;
    int failures = 0;
    while (!content.empty()) {
        ++lineNumber;
        const std::size_t end = content.find('\n');
        std::string why;
        if (!applyLine(content.substr(0, end), &why)) {
            ++failures;
            if (rejected)
                rejected(lineNumber, why);
        }
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 1);
    }
    return failures;
}

bool OffscreenScreen::show(QSize size, QString *error)
{
    // A second call keeps the window that is there and ignores `size`.
    if (m_root)
        return true;
    model().setViewport(size.width(), size.height());
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/CustomerDisplay/Main.qml")));
    m_root.reset(component.create());
    m_window = qobject_cast<QQuickWindow *>(m_root.get());
    if (!m_window) {
        if (error)
            *error = component.isError() ? component.errorString().trimmed()
                                         : QStringLiteral("the main screen is not a window");
        // Cleared so that a later show() tries again instead of taking the failed root for a
        // loaded screen.
        m_root.reset();
        return false;
    }
    m_window->resize(size);
    m_window->setVisible(true);
    // A lambda cannot call itself by name, so it is passed to itself as `self`.
    const auto find = [](const auto &self, QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == QLatin1String("pages"))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = self(self, child))
                return found;
        return nullptr;
    };
    // Stays null if the screen has no item of that name; pagesSettled() is then false and
    // waitForPages() runs to its limit.
    m_pages = find(find, m_window->contentItem());
    model().paceByFrames(m_window); // as in the display
    return true;
}

void OffscreenScreen::runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool OffscreenScreen::pagesSettled() const
{
    return m_pages && m_pages->property("settled").toBool();
}

bool OffscreenScreen::waitForPages(int ms)
{
    const QDeadlineTimer deadline(ms);
    // Pages are made by the event loop, so it is turned for a millisecond between looks. A page
    // already settled costs no wait, and the check after the loop still counts one that settles on
    // the last turn.
    while (!pagesSettled() && !deadline.hasExpired())
        runFor(1);
    return pagesSettled();
}

QImage OffscreenScreen::grab()
{
    // Without a window the image is null, which callers can test with isNull() just as for a
    // failed draw.
    return m_window ? m_window->grabWindow() : QImage();
}
