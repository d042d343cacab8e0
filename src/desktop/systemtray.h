#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class DisplayState;
class QAction;
class QMenu;
class Scheduler;
class WindowController;

// The tray icon and its menu: the only way to bring the window back, put it away or leave.
class SystemTray : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *title = "system tray";
    static constexpr const char *iconAsset = ":/assets/orba_icon.ico";
    // How often a missing tray host is looked for again.
    static constexpr int trayLookupMs = 2000;

    // `leave` ends the program. `trayAvailable` tells whether a tray host is there now.
    SystemTray(const DisplayState &state, WindowController &window, Scheduler &scheduler,
               std::function<void()> leave,
               std::function<bool()> trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable,
               QObject *parent = nullptr);
    ~SystemTray() override;

    // Creates the icon, builds its menu once, listens to its events and turns full screen on.
    void initSystemTray();

    // What a tray event is called in the debug log and by handleEvent.
    static QString eventName(QSystemTrayIcon::ActivationReason reason);
    void handleEvent(const QString &name);

    // Null before initSystemTray.
    QSystemTrayIcon *icon() const { return m_icon.get(); }
    QMenu *menu() const { return m_menu.get(); }

private:
    void showIconOnceTrayIsThere();

    const DisplayState &m_state;
    WindowController &m_window;
    Scheduler &m_scheduler;
    std::function<void()> m_leave;
    std::function<bool()> m_trayAvailable;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_toldNoTray = false;
};
