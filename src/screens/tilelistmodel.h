#pragma once

#include <QAbstractListModel>
#include <QVariantMap>
#include <QVector>

// The cart list's rows, one ready tile map each. Updated in place so the list keeps its scroll
// position across rebuilds.
class TileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, TileRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows: changed rows are updated, extra rows inserted or removed at the end.
    void setTiles(QVector<QVariantMap> tiles);
    const QVector<QVariantMap> &tiles() const { return m_tiles; }

private:
    QVector<QVariantMap> m_tiles;
};
