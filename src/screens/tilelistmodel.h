#pragma once

#include <QAbstractListModel>
#include <QVariantMap>
#include <QVector>

// The cart list's rows, one ready tile map each. Updated in place so the list keeps its scroll
// position across rebuilds. Besides the whole map ("tile"), each field a tile view reads is a
// role of its own, and a changed row reports only the fields that changed: a new price then
// re-evaluates the amount's bindings, not the whole tile's.
class TileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, TileRole, FirstFieldRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows: changed rows are updated, extra rows inserted or removed at the end.
    void setTiles(QVector<QVariantMap> tiles);
    const QVector<QVariantMap> &tiles() const { return m_tiles; }

    // The role of a tile map field, or -1 when the field has no role of its own.
    static int fieldRole(const QString &field);

private:
    QVector<QVariantMap> m_tiles;
};
