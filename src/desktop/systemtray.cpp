#include "desktop/systemtray.h"

#include "desktop/windowcontroller.h"
#include "state/displaystate.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

SystemTray::SystemTray(const DisplayState &state, WindowController &window, Scheduler &scheduler,
                       std::function<void()> leave, std::function<bool()> trayAvailable, QObject *parent)
    : QObject(parent),
      m_state(state),
      m_window(window),
      m_scheduler(scheduler),
      m_leave(std::move(leave)),
      m_trayAvailable(std::move(trayAvailable))
{
}

// The icon goes before the menu it points to.
SystemTray::~SystemTray()
{
    m_icon.reset();
}

QString SystemTray::eventName(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return QStringLiteral("click");
    case QSystemTrayIcon::Context:
        return QStringLiteral("right-click");
    case QSystemTrayIcon::DoubleClick:
        return QStringLiteral("double-click");
    case QSystemTrayIcon::MiddleClick:
        return QStringLiteral("middle-click");
    case QSystemTrayIcon::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void SystemTray::initSystemTray()
{
    if (m_icon)
        return;
    // 1. The icon. Qt's tray has no title of its own; the object name carries it.
    m_icon = std::make_unique<QSystemTrayIcon>(QIcon(QString::fromLatin1(iconAsset)));
    m_icon->setObjectName(QString::fromLatin1(title));

    // 2. The menu, built once: its first label keeps the code it had now.
    m_menu = std::make_unique<QMenu>();
    const std::string codeNow = m_state.fields().pairingCode;
    QObject::connect(m_menu->addAction(QString::fromStdString(codeNow)), &QAction::triggered, this, [this] {
        QGuiApplication::clipboard()->setText(QString::fromStdString(m_state.fields().pairingCode));
    });
    QObject::connect(m_menu->addAction(QStringLiteral("Show")), &QAction::triggered, &m_window,
                     &WindowController::show);
    QObject::connect(m_menu->addAction(QStringLiteral("Hide")), &QAction::triggered, &m_window,
                     &WindowController::hide);
    QObject::connect(m_menu->addAction(QStringLiteral("Exit")), &QAction::triggered, this, [this] {
        if (m_leave)
            m_leave();
    });
    m_icon->setContextMenu(m_menu.get());

    // 3. Tray events.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) { handleEvent(eventName(reason)); });
    showIconOnceTrayIsThere();

    // 4. Full screen, tray or not.
    m_window.setFullScreen(true);
}

void SystemTray::handleEvent(const QString &name)
{
    qInfo().noquote() << QStringLiteral("eventName: ") + name;
    if (name == QLatin1String("click")) {
        m_window.show();
    } else if (name == QLatin1String("right-click") && m_menu && !m_menu->isVisible()) {
        // Some trays open the attached menu themselves; it must not open twice.
        const QRect at = m_icon ? m_icon->geometry() : QRect();
        m_menu->popup(at.isValid() ? at.center() : QCursor::pos());
    }
}

void SystemTray::showIconOnceTrayIsThere()
{
    if (m_trayAvailable()) {
        m_icon->show();
        return;
    }
    // Kiosk sessions often start their panel after the programs: keep looking, quietly.
    if (!m_toldNoTray) {
        m_toldNoTray = true;
        qInfo().noquote() << "no system tray yet: the tray icon appears when one does";
    }
    m_scheduler.singleShot(trayLookupMs, [self = QPointer<SystemTray>(this)] {
        if (self)
            self->showIconOnceTrayIsThere();
    });
}
