/*
 * Drives a display state from script lines and gathers what comes of them: the state itself, the
 * effects recorded by the services, and a debug log. create builds the store, then the services,
 * then the state, because each is handed pointers to what was built before it. applyLine filters
 * and parses one line, passes the object to customerDisplayEvent and then has the services note
 * settings writes. While create or applyLine runs, a LogCapture routes Qt messages into the same
 * log that rejected lines go to.
 */
#include "eventreplay.h"

#include "state/displaystate.h"
#include "state/displaystatejson.h"
#include "base/settingsstore.h"
#include "base/jsonparse.h"
#include "base/textform.h"
#include "state/customerdisplayevent.h"
#include "readinput.h"

#include <boost/json/array.hpp>

#include <QtGlobal>

#include <exception>
#include <mutex>

namespace json = boost::json;

// Sends what the program prints through Qt's message functions to the replay's debug log
// while it lives. The settings writer thread may print too, hence the lock.
class EventReplay::LogCapture
{
public:
    explicit LogCapture(EventReplay &replay)
    {
        // Target and handler change under one lock, so handle never sees one capture's target half
        // replaced. The previous pair is kept, which lets captures nest as long as they end in
        // reverse order.
        std::lock_guard lock(s_mutex);
        m_previousTarget = s_target;
        s_target = &replay;
        m_previousHandler = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        std::lock_guard lock(s_mutex);
        qInstallMessageHandler(m_previousHandler);
        s_target = m_previousTarget;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard lock(s_mutex);
        // Another thread can be waiting for the lock while the last capture ends; it then finds no
        // target and its message is dropped.
        if (s_target)
            s_target->addLog(message.toStdString());
    }

    // Recursive, so a thread that already holds the lock can take it again instead of deadlocking.
    static inline std::recursive_mutex s_mutex;
    static inline EventReplay *s_target = nullptr;
    EventReplay *m_previousTarget = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

std::unique_ptr<EventReplay> EventReplay::create(const QString &settingsFolder, QString *error)
{
    std::unique_ptr<EventReplay> replay(new EventReplay);
    // Declared after replay, so on a failed load it is destroyed first and the static target never
    // points at a freed replay.
    LogCapture capture(*replay);
    replay->m_settings = std::make_unique<SettingsStore>(settingsFolder);
    if (!replay->m_settings->load(error))
        return nullptr;
    replay->m_services = std::make_unique<ReplayServices>(replay->m_settings.get());
    ReplayServices *services = replay->m_services.get();
    replay->m_state = std::make_unique<DisplayState>(
        DisplayState::Services{replay->m_settings.get(), services, services, services, services});
    replay->m_state->initState();
    // Every replay starts the same way; the effects list only what the script asked for.
    services->noteSettingsWrites();
    // The snapshot must be refreshed before this; otherwise settings written by initState would be
    // listed as effects of the first applied line.
    services->clearEffects();
    return replay;
}

// Defined here because the header only forward-declares the store and the state, and unique_ptr
// needs complete types to delete them.
EventReplay::~EventReplay() = default;

void EventReplay::addLog(std::string line)
{
    m_log.push_back(std::move(line));
    if (m_sink)
        m_sink(m_log.back());
}

EventReplay::LineResult EventReplay::applyLine(std::string_view line, int lineNumber)
{
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#')
        return LineResult::Skipped;

    LogCapture capture(*this);
    const auto reject = [&](const std::string &why) {
        addLog("line " + std::to_string(lineNumber) + ": " + why);
        return LineResult::Rejected;
    };

    std::error_code parseError;
    const json::value event = parseJson(text, parseError);
    if (parseError)
        return reject("not JSON: " + parseError.message());
    if (!event.is_object())
        return reject("not a JSON object: " + std::string(json::to_string(event.kind())));
    // As on the live channel: an object with an "event" key is protocol traffic, not an event.
    if (event.get_object().contains("event")) {
        addLog("line " + std::to_string(lineNumber) + ": protocol message (it has an \"event\" key), not applied");
        return LineResult::Skipped;
    }

    LineResult result = LineResult::Applied;
    // An exception ends only this line: it becomes a log entry and a Rejected result, and the
    // script goes on.
    try {
        customerDisplayEvent(*m_state, event.get_object());
    } catch (const std::exception &failure) {
        result = reject(failure.what());
    } catch (...) {
        result = reject("unknown error");
    }
    // Catches writes that no later service call has listed, including those an action made before
    // it threw.
    m_services->noteSettingsWrites();
    return result;
}

void EventReplay::applyScript(std::string_view content)
{
    int lineNumber = 0;
    while (!content.empty()) {
        ++lineNumber;
        const std::size_t end = content.find('\n');
        applyLine(content.substr(0, end), lineNumber);
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end + 1);
    }
}

json::object EventReplay::output()
{
    json::object out = displayStateToJson(*m_state);
    json::array effects;
    for (const std::string &effect : m_services->effects())
        effects.emplace_back(effect);
    out["effects"] = std::move(effects);
    return out;
}

std::string EventReplay::outputText()
{
    return textform::textForm(output());
}
