#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

// Prepares the main window: no task bar button, shown once ready, deaf to its own close
// control (the program is left from the tray menu), and full screen on request.
class WindowController : public QObject
{
    Q_OBJECT
public:
    explicit WindowController(QObject *parent = nullptr);

    // Applies the window options; the window stays hidden until show() is called.
    void attach(QWindow *window);
    void show();

    Q_INVOKABLE void setFullScreen(bool on);
    Q_INVOKABLE void toggleFullScreen();
    bool isFullScreen() const;

    QWindow *window() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
};
