#include "screens/tilelistmodel.h"

namespace {

// The field names, as the tile view reads them, in the order of TileListModel::Field.
constexpr std::array<const char *, TileListModel::FieldCount> kNames{
    "key",          "landscape",         "showPhoto",          "photoSource",    "initials",
    "initialsStyle", "quantity",         "quantityStyle",      "name",           "nameStyle",
    "voided",       "feeLabel",          "chips",              "chipTexts",      "amountKind",
    "amount",       "amountStyle",       "hasAmountDetail",    "amountDetail",   "amountDetailStyle",
    "amountDetailStruck", "hasComboHeader", "comboHeader",     "hasVoidReason",  "voidReason",
    "voidReasonStyle",
};

} // namespace

QString TileListModel::fieldName(Field field)
{
    return QString::fromLatin1(kNames.at(std::size_t(field)));
}

int TileListModel::fieldRole(const QString &name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == QLatin1String(kNames[i]))
            return fieldRole(Field(i));
    return -1;
}

int TileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_tiles.size());
}

QVariant TileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_tiles.size())
        return {};
    if (role == TileRole)
        return tileMap(index.row());
    const int field = role - FirstFieldRole;
    if (field >= 0 && field < FieldCount)
        return m_tiles.at(index.row())[std::size_t(field)];
    return {};
}

QVariantMap TileListModel::tileMap(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= m_tiles.size())
        return map;
    const Row &tile = m_tiles.at(row);
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (tile[i].isValid())
            map.insert(QString::fromLatin1(kNames[i]), tile[i]);
    return map;
}

QHash<int, QByteArray> TileListModel::roleNames() const
{
    QHash<int, QByteArray> names{{TileRole, "tile"}};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        names.insert(fieldRole(Field(i)), kNames[i]);
    return names;
}

void TileListModel::setTiles(QVector<Row> tiles)
{
    const int oldCount = static_cast<int>(m_tiles.size());
    const int newCount = static_cast<int>(tiles.size());
    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_tiles.resize(newCount);
        endRemoveRows();
    }
    for (int row = 0; row < std::min(oldCount, newCount); ++row) {
        Row &old = m_tiles[row];
        Row &tile = tiles[row];
        QList<int> roles;
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (old[i] != tile[i]) {
                roles.append(fieldRole(Field(i)));
                old[i] = std::move(tile[i]);
            }
        }
        if (roles.isEmpty())
            continue;
        roles.append(TileRole);
        emit dataChanged(index(row), index(row), roles);
    }
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        for (int row = oldCount; row < newCount; ++row)
            m_tiles.append(std::move(tiles[row]));
        endInsertRows();
    }
}
