#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;
class SettingsStore;

// The one way out of the program, for "Exit" and for SIGTERM and SIGINT alike: pending settings
// writes reach the disk first (a write in flight would lose the pairing code or the font
// overrides), bounded so that a hung disk cannot keep the program alive, then the process ends
// with exit code 0 at once, without any other clean-up.
class Leaving : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds flushLimit{1000};

    // `endProcess` ends the process with the given code; tests pass one that records it.
    explicit Leaving(SettingsStore &settings, std::function<void(int)> endProcess = &Leaving::endProcessNow,
                     QObject *parent = nullptr);
    ~Leaving() override;

    void leave();
    // Writes what is pending, bounded; false when the limit ran out.
    bool flush();

    // SIGTERM and SIGINT call leave() on the event loop. One Leaving at a time may watch them;
    // false when the signals cannot be watched (another one does, or the system has none).
    bool watchSignals();

    static void endProcessNow(int code);

private:
    SettingsStore &m_settings;
    std::function<void(int)> m_endProcess;
    QSocketNotifier *m_signalNotifier = nullptr;
};
