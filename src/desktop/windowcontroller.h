#pragma once

#include "screens/windowcontrol.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

// Prepares the main window: no task bar button, shown once ready, deaf to its own close
// control (the program is left from the tray menu), and full screen on request.
class WindowController : public QObject, public WindowControl
{
    Q_OBJECT
public:
    explicit WindowController(QObject *parent = nullptr);

    // Applies the window options; the window stays hidden until show() is called.
    void attach(QWindow *window);
    // Shows the window and brings it to the front; a full-screen window stays full screen.
    void show();
    void hide();
    // The screen that full screen fills, by name or index (see chooseScreen); empty leaves the
    // window on the screen the system gave it.
    void setScreenSetting(const QString &setting) { m_screenSetting = setting; }

    Q_INVOKABLE void setFullScreen(bool on);
    Q_INVOKABLE void toggleFullScreen() override;
    bool isFullScreen() const;

    QWindow *window() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveToChosenScreen();

    QPointer<QWindow> m_window;
    QString m_screenSetting;
};
