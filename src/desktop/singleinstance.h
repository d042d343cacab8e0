#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One display per user: a lock file beside the settings, and a local socket through which a
// second start asks the running display to show its window instead of opening another one
// that would subscribe twice and write the same settings files.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,          // this is the only display; it holds the lock
        AlreadyRunning, // another live display holds the lock
        NoLock,         // the lock cannot be made (the folder is unusable): run without it
    };

    static constexpr const char *lockName = "CustomerDisplay.lock";
    static constexpr const char *showMessage = "show\n";

    // `folder` is the settings folder; it is created when missing.
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, taking over one left by a process that is gone, and starts listening
    // for later starts.
    Claim claim();
    // From a second start: asks the running display to show its window. False when it did not
    // take the message within `timeoutMs`.
    bool askRunningToShow(int timeoutMs = 1000);
    // Stops listening and lets go of the lock, removing the socket file and the lock file. The
    // program ends without unwinding (Leaving), which would leave both behind.
    void release();

    QString lockPath() const;
    // The local socket's name, one per settings folder (and so per user).
    QString serverName() const;

signals:
    // A later start asked for the window.
    void showRequested();

private:
    void listen();
    void readRequest();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
