#include "screens/dialogstack.h"

#include "screens/qmlvalues.h"
#include "viewmodel/dialogtexts.h"

#include "base/config.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace qmlvalues;

void SystemClipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

DialogStack::DialogStack(ClipboardSink *clipboard, QObject *parent) : QObject(parent), m_clipboard(clipboard) {}

DialogStack::~DialogStack() = default;

bool DialogStack::isDialogOpen() const
{
    return !m_dialogs.isEmpty();
}

void DialogStack::closeTopmost()
{
    if (m_dialogs.isEmpty())
        return;
    m_dialogs.removeLast();
    changed();
}

void DialogStack::dismissTop()
{
    closeTopmost();
}

void DialogStack::push(QVariantMap entry)
{
    m_dialogs.append(entry);
    changed();
}

void DialogStack::changed()
{
    if (m_announcePosted)
        return;
    m_announcePosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_announcePosted = false;
        flush();
    }, Qt::QueuedConnection);
}

void DialogStack::flush()
{
    if (m_dialogs == m_announced)
        return;
    m_announced = m_dialogs;
    emit dialogsChanged();
}

QString DialogStack::topKind() const
{
    return m_dialogs.isEmpty() ? QString() : m_dialogs.constLast().toMap().value(QStringLiteral("kind")).toString();
}

void DialogStack::openWeightDialog(double weight, double price)
{
    const auto view = viewmodel::weightDialog(weight, price, Config::currency());
    push({{QStringLiteral("kind"), QStringLiteral("weight")},
          {QStringLiteral("caption"), text(view.caption)},
          {QStringLiteral("weight"), text(view.weight)},
          {QStringLiteral("unit"), text(view.unit)},
          {QStringLiteral("showPrice"), view.showPrice},
          {QStringLiteral("priceCaption"), text(view.priceCaption)},
          {QStringLiteral("price"), text(view.price)}});
}

void DialogStack::openPairingDialog(const std::string &code)
{
    const auto view = viewmodel::pairingDialog(code);
    push({{QStringLiteral("kind"), QStringLiteral("pairing")},
          {QStringLiteral("caption"), text(view.caption)},
          {QStringLiteral("code"), text(view.code)}});
}

void DialogStack::openDeviceInfoDialog(const std::string &displayId, const std::optional<std::string> &address)
{
    const auto view = viewmodel::deviceInfoDialog(displayId, address);
    push({{QStringLiteral("kind"), QStringLiteral("deviceInfo")},
          {QStringLiteral("caption"), text(view.caption)},
          {QStringLiteral("idLabel"), text(view.idLabel)},
          {QStringLiteral("displayId"), text(view.displayId)},
          {QStringLiteral("addressLabel"), text(view.addressLabel)},
          {QStringLiteral("address"), text(view.address)},
          {QStringLiteral("hint"), text(view.hint)},
          {QStringLiteral("showHint"), view.showHint},
          {QStringLiteral("closeLabel"), text(view.closeLabel)},
          {QStringLiteral("copyLabel"), text(view.copyLabel)},
          {QStringLiteral("copyText"), str(view.copyText)}});
}

void DialogStack::openFeeInfoDialog(const QString &title, const QString &description)
{
    const auto view = viewmodel::feeInfoDialog(title.toStdString(), description.toStdString());
    push({{QStringLiteral("kind"), QStringLiteral("feeInfo")},
          {QStringLiteral("title"), text(view.title)},
          {QStringLiteral("text"), text(view.text)},
          {QStringLiteral("closeLabel"), text(view.closeLabel)}});
}

void DialogStack::copyToClipboard(const QString &text)
{
    if (m_clipboard)
        m_clipboard->setText(text);
}
