#pragma once

#include "state/displayservices.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

class QJSEngine;
class QQmlEngine;

// Where "copy" puts plain text; the system clipboard in production, a recorder in tests.
class ClipboardSink
{
public:
    virtual ~ClipboardSink() = default;
    virtual void setText(const QString &text) = 0;
};

// The application's clipboard (QGuiApplication::clipboard()).
class SystemClipboard : public ClipboardSink
{
public:
    void setText(const QString &text) override;
};

// The stack as QML was last told of it, as a list model for the dialog layer. A dialog opened
// over others, or closed from above them, adds or removes its own row only, and an entry that
// keeps its kind in its place (a new weight) changes its data in place, so the views of the
// other dialogs stay as they are.
class DialogListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { DialogRole = Qt::UserRole + 1, KindRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the rows `dialogs`, bottom to top, with the fewest changes.
    void update(const QVariantList &dialogs);

private:
    QVariantList m_dialogs;
};

// The stack of modal dialogs drawn over the main screen. The state opens and closes them through
// DialogHost; QML draws `dialogs` bottom to top. Constructed before the display state. The stack
// itself changes at once; QML hears of it once per turn of the event loop, and not at all when
// the turn left it as it was: a run of weight events (each closes the dialogs and opens its own)
// builds the dialog views once, for the last.
class DialogStack : public QObject, public DialogHost
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Bottom to top; each entry is a map with "kind" ("weight" | "pairing" | "deviceInfo" | "feeInfo") and
    // the ready texts of that kind, each a text map (see qmlvalues::text).
    Q_PROPERTY(QVariantList dialogs READ dialogs NOTIFY dialogsChanged)
    Q_PROPERTY(int count READ count NOTIFY dialogsChanged)
    // The same, as a list model with the roles "dialog" (the entry) and "kind".
    Q_PROPERTY(QAbstractListModel *model READ model CONSTANT)
public:
    // `clipboard` may be null (copies are then dropped); it must outlive the stack. No default
    // constructor: QML would make a stack of its own with it instead of calling create().
    explicit DialogStack(ClipboardSink *clipboard, QObject *parent = nullptr);
    ~DialogStack() override;

    // The singleton QML sees: the stack ScreenUi was given for `engine`, or null.
    static DialogStack *create(QQmlEngine *engine, QJSEngine *);

    bool isDialogOpen() const override;
    void closeTopmost() override;
    void openWeightDialog(double weight, double price) override;
    void openPairingDialog(const std::string &code) override;
    // The staff dialog: the display's pairing code and the stored server address (nullopt or
    // empty when none is stored).
    void openDeviceInfoDialog(const std::string &displayId, const std::optional<std::string> &address);

    // The description of an automatic fee, opened from its information button.
    Q_INVOKABLE void openFeeInfoDialog(const QString &title, const QString &description);

    // A tap on the barrier: closes the dialog on top.
    Q_INVOKABLE void dismissTop();
    Q_INVOKABLE void copyToClipboard(const QString &text);

    // Tells QML now of a change that would wait for the end of the turn.
    void flush();
    // From now on a change is not told at the end of the turn but handed to `schedule`, whose
    // owner calls flush() when it next rebuilds the screen: the dialogs then change at most once
    // per frame, with the rest of the screen. An empty one gives back the end of the turn.
    void announceThrough(std::function<void()> schedule);

    QVariantList dialogs() const { return m_dialogs; }
    int count() const { return static_cast<int>(m_dialogs.size()); }
    QAbstractListModel *model() { return &m_model; }
    // Kind of the dialog on top, or empty.
    QString topKind() const;

signals:
    void dialogsChanged();

private:
    void push(QVariantMap entry);
    void changed();

    ClipboardSink *m_clipboard;
    QVariantList m_dialogs;
    QVariantList m_announced; // the stack as QML was last told of it
    DialogListModel m_model;
    bool m_announcePosted = false;
    std::function<void()> m_schedule;
};
