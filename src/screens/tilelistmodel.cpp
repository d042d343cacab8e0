#include "screens/tilelistmodel.h"

int TileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_tiles.size());
}

QVariant TileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_tiles.size())
        return {};
    const QVariantMap &tile = m_tiles.at(index.row());
    switch (role) {
    case KeyRole:
        return tile.value(QStringLiteral("key"));
    case TileRole:
        return tile;
    default:
        return {};
    }
}

QHash<int, QByteArray> TileListModel::roleNames() const
{
    return {{KeyRole, "key"}, {TileRole, "tile"}};
}

void TileListModel::setTiles(QVector<QVariantMap> tiles)
{
    const int oldCount = static_cast<int>(m_tiles.size());
    const int newCount = static_cast<int>(tiles.size());
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_tiles.resize(newCount);
        endRemoveRows();
    }
    int firstChanged = -1;
    int lastChanged = -1;
    for (int row = 0; row < std::min(oldCount, newCount); ++row) {
        if (m_tiles[row] != tiles[row]) {
            m_tiles[row] = std::move(tiles[row]);
            if (firstChanged < 0)
                firstChanged = row;
            lastChanged = row;
        }
    }
    if (firstChanged >= 0)
        emit dataChanged(index(firstChanged), index(lastChanged));
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        for (int row = oldCount; row < newCount; ++row)
            m_tiles.append(std::move(tiles[row]));
        endInsertRows();
    }
}
