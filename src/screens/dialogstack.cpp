/*
 * Keeps the live dialog stack apart from the copy QML was last told of. The open functions turn
 * view texts into a map and push() it, closing removes the last entry, and both end in changed(),
 * which hands the news to an installed schedule callback or to one queued call. flush() then
 * compares the two stacks and, where they differ, updates the list model and emits
 * dialogsChanged().
 */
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

namespace {

QString kindOf(const QVariant &entry)
{
    return entry.toMap().value(QStringLiteral("kind")).toString();
}

} // namespace

int DialogListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_dialogs.size());
}

QVariant DialogListModel::data(const QModelIndex &index, int role) const
{
    // Stale or out-of-range indexes stop here, since at() requires a row within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QVariant &entry = m_dialogs.at(index.row());
    switch (role) {
    case DialogRole:
        return entry;
    case KindRole:
        return kindOf(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> DialogListModel::roleNames() const
{
    return {{DialogRole, QByteArrayLiteral("dialog")}, {KindRole, QByteArrayLiteral("kind")}};
}

void DialogListModel::update(const QVariantList &dialogs)
{
    // The entries below the first change of kind stay; the rest is removed and added anew.
    const int oldCount = int(m_dialogs.size());
    const int newCount = int(dialogs.size());
    // Going from weight, feeInfo to weight, pairing, kept stops at 1: row 0 is at most refreshed,
    // while row 1 is removed and inserted again. Comparing kinds rather than whole entries is what
    // lets a new weight reuse its row.
    int kept = 0;
    while (kept < oldCount && kept < newCount && kindOf(m_dialogs.at(kept)) == kindOf(dialogs.at(kept)))
        ++kept;
    for (int row = 0; row < kept; ++row) {
        if (m_dialogs.at(row) == dialogs.at(row))
            continue;
        m_dialogs[row] = dialogs.at(row);
        emit dataChanged(index(row), index(row), {DialogRole});
    }
    if (oldCount > kept) {
        // The last argument is the final row itself, not one past it. The list may change only
        // between the begin and end calls, or attached views lose track of the rows.
        beginRemoveRows(QModelIndex(), kept, oldCount - 1);
        m_dialogs.erase(m_dialogs.begin() + kept, m_dialogs.end());
        endRemoveRows();
    }
    if (newCount > kept) {
        beginInsertRows(QModelIndex(), kept, newCount - 1);
        m_dialogs.append(dialogs.mid(kept));
        endInsertRows();
    }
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
    if (m_schedule) {
        m_schedule();
        return;
    }
    if (m_announcePosted)
        return;
    m_announcePosted = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before flush(), so a change made by a dialogsChanged handler can queue a call of
        // its own. With the stack as context object, Qt drops the call if the stack is destroyed
        // first.
        m_announcePosted = false;
        flush();
    }, Qt::QueuedConnection);
}

void DialogStack::announceThrough(std::function<void()> schedule)
{
    m_schedule = std::move(schedule);
    // A change still waiting is sent by the new route, so it isn't lost with the callback just
    // replaced. A call queued earlier still runs, and its flush() returns early if the stacks
    // match by then.
    if (m_dialogs != m_announced)
        changed();
}

void DialogStack::flush()
{
    if (m_dialogs == m_announced)
        return;
    // Recorded before the model and the signal tell anyone, so a handler that calls flush() again
    // without changing the stack returns at the check above.
    m_announced = m_dialogs;
    m_model.update(m_dialogs);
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
