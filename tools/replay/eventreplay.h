#pragma once
// Applies a script of POS events, one JSON object per line, to a fresh display state with no
// window and no network, and reports the resulting state with the side effects it asked for.

#include "replayservices.h"

#include <boost/json/object.hpp>

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DisplayState;
class SettingsStore;

// One replay: a settings store in a given folder, recording services and a display state that
// has been through initState. Lines go through customerDisplayEvent one at a time; a line that
// fails is logged and changes nothing, and the next line is applied as usual.
class EventReplay
{
public:
    enum class LineResult { Applied, Skipped, Rejected };

    // Loads the store in `settingsFolder` (created when missing) and starts the state. Returns
    // null with a reason in `error` when the folder cannot hold the store.
    static std::unique_ptr<EventReplay> create(const QString &settingsFolder, QString *error = nullptr);
    ~EventReplay();

    // Blank lines and lines starting with '#' are skipped, and so are objects with an "event"
    // key (protocol traffic on the live channel), with a line in the log. A line that is not a JSON object, or
    // whose action fails, adds "line N: <error>" to the debug log and is rejected.
    LineResult applyLine(std::string_view line, int lineNumber);
    // Every line of `content`, numbered from 1.
    void applyScript(std::string_view content);

    // The state as displayStateToJson writes it, plus "effects": the recorded calls in order.
    boost::json::object output();
    // output() as one line of compact JSON, reals written by textform::realText.
    std::string outputText();

    // Debug log lines (rejected lines and what the program printed), in order.
    const std::vector<std::string> &log() const { return m_log; }
    // Called with each debug log line as it is added.
    void setLogSink(std::function<void(const std::string &)> sink) { m_sink = std::move(sink); }

    const std::vector<std::string> &effects() const { return m_services->effects(); }
    ReplayServices &services() { return *m_services; }
    DisplayState &state() { return *m_state; }
    SettingsStore &settings() { return *m_settings; }

private:
    class LogCapture;

    EventReplay() = default;
    void addLog(std::string line);

    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ReplayServices> m_services;
    std::unique_ptr<DisplayState> m_state;
    std::vector<std::string> m_log;
    std::function<void(const std::string &)> m_sink;
};
