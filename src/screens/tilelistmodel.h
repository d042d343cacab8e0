#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The cart list's rows, one ready tile each, built only when a view reads them: a cart of
// thousands of lines costs what the list shows, not its length. Updated in place so the list
// keeps its scroll position across rebuilds. Each field a tile view reads is a role of its own,
// and a row a view has read reports only the fields that changed: a new price then re-evaluates
// the amount's bindings, not the whole tile's. The whole tile as one map is a role too ("tile").
class TileListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen model owns the cart's tiles")
public:
    // The fields of a tile, in the order a tile shows them. A text is a string field followed by
    // its style map ("...Style"); the chips are their looks ({kind, fill, style}) and their texts.
    enum Field {
        Key,
        Landscape,
        ShowPhoto,
        PhotoSource,
        Initials,
        InitialsStyle,
        Quantity,
        QuantityStyle,
        Name,
        NameStyle,
        Voided,
        FeeLabel,
        Chips,
        ChipTexts,
        AmountKind,
        Amount,
        AmountStyle,
        HasAmountDetail,
        AmountDetail,
        AmountDetailStyle,
        AmountDetailStruck,
        HasComboHeader,
        ComboHeader,
        HasVoidReason,
        VoidReason,
        VoidReasonStyle,
        FieldCount
    };
    using Row = std::array<QVariant, FieldCount>;
    // Builds row `row` of the rows last set; asked only for rows below their count.
    using RowBuilder = std::function<Row(int row)>;
    enum Role { TileRole = Qt::UserRole + 1, FirstFieldRole };

    // The most rows held built. Rows read longer ago are let go; a view still showing one is
    // told the whole row changed when it next may have, and reads it afresh.
    static constexpr int kHeldRows = 256;

    using QAbstractListModel::QAbstractListModel;
    ~TileListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows are now `count` rows made by `build`, and any of them may differ from before.
    // Rows a view has read are built again at once and each reports the fields that changed;
    // the others are reported changed in whole ranges (nothing shows them, so nothing is done)
    // and built when read. Extra rows are inserted or removed at the end.
    void setRows(int count, RowBuilder build);
    // Ready rows (tests, tools): the same over a copy of `tiles`.
    void setTiles(QVector<Row> tiles);

    // Row `row`, built if it is not held; reading it this way does not hold it.
    Row tile(int row) const;
    // Every row (tests, tools: this builds them all).
    QVector<Row> tiles() const;
    // Row `row` as a map from field names to values.
    QVariantMap tileMap(int row) const;
    // How many rows are held built.
    int heldRowCount() const { return m_heldCount; }

    static int fieldRole(Field field) { return FirstFieldRole + int(field); }
    // The role of a field by its name, or -1 when there is no such field.
    static int fieldRole(const QString &name);
    static QString fieldName(Field field);

private:
    struct Slot
    {
        std::unique_ptr<Row> row;
        quint64 readAt = 0;
    };
    // Row `row` held built, as a view reads it.
    const Row &read(int row) const;
    // Lets go of the rows read longest ago, down to kHeldRows.
    void letGoOfOldRows();

    RowBuilder m_build;
    mutable std::vector<Slot> m_slots;
    mutable quint64 m_reads = 0;
    mutable int m_heldCount = 0;
};
