#include "screens/tilelistmodel.h"

#include <QStringList>

namespace {

// The tile map fields that are roles of their own, from TileListModel::FirstFieldRole on.
const QStringList &fields()
{
    static const QStringList names{
        QStringLiteral("landscape"),    QStringLiteral("showPhoto"),       QStringLiteral("photoSource"),
        QStringLiteral("initials"),     QStringLiteral("quantity"),        QStringLiteral("name"),
        QStringLiteral("voided"),       QStringLiteral("feeLabel"),        QStringLiteral("chips"),
        QStringLiteral("amountKind"),   QStringLiteral("amount"),          QStringLiteral("hasAmountDetail"),
        QStringLiteral("amountDetail"), QStringLiteral("amountDetailStruck"), QStringLiteral("hasComboHeader"),
        QStringLiteral("comboHeader"),  QStringLiteral("hasVoidReason"),   QStringLiteral("voidReason"),
    };
    return names;
}

} // namespace

int TileListModel::fieldRole(const QString &field)
{
    const qsizetype at = fields().indexOf(field);
    return at < 0 ? -1 : FirstFieldRole + int(at);
}

int TileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_tiles.size());
}

QVariant TileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_tiles.size())
        return {};
    const QVariantMap &tile = m_tiles.at(index.row());
    if (role == KeyRole)
        return tile.value(QStringLiteral("key"));
    if (role == TileRole)
        return tile;
    const qsizetype field = role - FirstFieldRole;
    if (field >= 0 && field < fields().size())
        return tile.value(fields().at(field));
    return {};
}

QHash<int, QByteArray> TileListModel::roleNames() const
{
    QHash<int, QByteArray> names{{KeyRole, "key"}, {TileRole, "tile"}};
    for (qsizetype i = 0; i < fields().size(); ++i)
        names.insert(FirstFieldRole + int(i), fields().at(i).toLatin1());
    return names;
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
    for (int row = 0; row < std::min(oldCount, newCount); ++row) {
        QVariantMap &old = m_tiles[row];
        QVariantMap &tile = tiles[row];
        QList<int> roles;
        if (old.value(QStringLiteral("key")) != tile.value(QStringLiteral("key")))
            roles.append(KeyRole);
        for (qsizetype i = 0; i < fields().size(); ++i)
            if (old.value(fields().at(i)) != tile.value(fields().at(i)))
                roles.append(FirstFieldRole + int(i));
        // Fields without a role of their own count through the whole map.
        if (roles.isEmpty() && old == tile)
            continue;
        roles.append(TileRole);
        old = std::move(tile);
        emit dataChanged(index(row), index(row), roles);
    }
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        for (int row = oldCount; row < newCount; ++row)
            m_tiles.append(std::move(tiles[row]));
        endInsertRows();
    }
}
