#include "screens/tilelistmodel.h"

#include <algorithm>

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

namespace {

QVariantMap mapOf(const TileListModel::Row &tile)
{
    QVariantMap map;
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (tile[i].isValid())
            map.insert(QString::fromLatin1(kNames[i]), tile[i]);
    return map;
}

} // namespace

TileListModel::~TileListModel() = default;

int TileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_slots.size());
}

const TileListModel::Row &TileListModel::read(int row) const
{
    Slot &slot = m_slots[std::size_t(row)];
    if (!slot.row) {
        slot.row = std::make_unique<Row>(m_build(row));
        ++m_heldCount;
    }
    slot.readAt = ++m_reads;
    return *slot.row;
}

QVariant TileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    if (role == TileRole)
        return mapOf(read(index.row()));
    const int field = role - FirstFieldRole;
    if (field >= 0 && field < FieldCount)
        return read(index.row())[std::size_t(field)];
    return {};
}

TileListModel::Row TileListModel::tile(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Slot &slot = m_slots[std::size_t(row)];
    return slot.row ? *slot.row : m_build(row);
}

QVector<TileListModel::Row> TileListModel::tiles() const
{
    QVector<Row> rows;
    rows.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        rows.append(tile(row));
    return rows;
}

QVariantMap TileListModel::tileMap(int row) const
{
    return mapOf(tile(row));
}

QHash<int, QByteArray> TileListModel::roleNames() const
{
    QHash<int, QByteArray> names{{TileRole, "tile"}};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        names.insert(fieldRole(Field(i)), kNames[i]);
    return names;
}

void TileListModel::letGoOfOldRows()
{
    if (m_heldCount <= kHeldRows)
        return;
    std::vector<quint64> readAt;
    readAt.reserve(std::size_t(m_heldCount));
    for (const Slot &slot : m_slots)
        if (slot.row)
            readAt.push_back(slot.readAt);
    // Rows read at or before the cut go; reads are numbered one by one, so exactly enough go.
    const auto cut = readAt.begin() + (m_heldCount - kHeldRows - 1);
    std::nth_element(readAt.begin(), cut, readAt.end());
    for (Slot &slot : m_slots) {
        if (slot.row && slot.readAt <= *cut) {
            slot.row.reset();
            --m_heldCount;
        }
    }
}

void TileListModel::setRows(int count, RowBuilder build)
{
    count = std::max(count, 0);
    m_build = std::move(build);
    const int oldCount = rowCount();
    if (count < oldCount) {
        beginRemoveRows({}, count, oldCount - 1);
        for (std::size_t row = std::size_t(count); row < m_slots.size(); ++row)
            m_heldCount -= m_slots[row].row ? 1 : 0;
        m_slots.resize(std::size_t(count));
        endRemoveRows();
    }
    letGoOfOldRows();

    // Rows no view holds are reported in whole ranges, with no roles named: all of them.
    int unheldFrom = -1;
    const auto reportUnheld = [this, &unheldFrom](int end) {
        if (unheldFrom >= 0)
            emit dataChanged(index(unheldFrom), index(end - 1));
        unheldFrom = -1;
    };
    const int kept = std::min(oldCount, count);
    for (int row = 0; row < kept; ++row) {
        if (!m_slots[std::size_t(row)].row) {
            if (unheldFrom < 0)
                unheldFrom = row;
            continue;
        }
        reportUnheld(row);
        Row tile = m_build(row);
        Row *held = m_slots[std::size_t(row)].row.get();
        QList<int> roles;
        for (std::size_t i = 0; i < held->size(); ++i) {
            if ((*held)[i] != tile[i]) {
                roles.append(fieldRole(Field(i)));
                (*held)[i] = std::move(tile[i]);
            }
        }
        if (roles.isEmpty())
            continue;
        roles.append(TileRole);
        // A view that shows the row reads what changed as it is told; a row nobody read then is
        // no longer shown (the list made and dropped its tile while it scrolled by), so it is let
        // go rather than built again on every rebuild. Were it shown after all, its next change
        // is reported in whole and it is read afresh.
        const quint64 readsBefore = m_reads;
        emit dataChanged(index(row), index(row), roles);
        Slot &slot = m_slots[std::size_t(row)];
        if (slot.row && slot.readAt <= readsBefore) {
            slot.row.reset();
            --m_heldCount;
        }
    }
    reportUnheld(kept);

    if (count > oldCount) {
        beginInsertRows({}, oldCount, count - 1);
        m_slots.resize(std::size_t(count));
        endInsertRows();
    }
}

void TileListModel::setTiles(QVector<Row> tiles)
{
    const int count = static_cast<int>(tiles.size());
    setRows(count, [tiles = std::move(tiles)](int row) { return tiles.at(row); });
}
