#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <array>

// The cart list's rows, one ready tile each. Updated in place so the list keeps its scroll
// position across rebuilds. Each field a tile view reads is a role of its own, and a changed
// row reports only the fields that changed: a new price then re-evaluates the amount's
// bindings, not the whole tile's. The whole tile as one map is a role too ("tile").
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
    enum Role { TileRole = Qt::UserRole + 1, FirstFieldRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows: changed rows are updated, extra rows inserted or removed at the end.
    void setTiles(QVector<Row> tiles);
    const QVector<Row> &tiles() const { return m_tiles; }
    // Row `row` as a map from field names to values.
    QVariantMap tileMap(int row) const;

    static int fieldRole(Field field) { return FirstFieldRole + int(field); }
    // The role of a field by its name, or -1 when there is no such field.
    static int fieldRole(const QString &name);
    static QString fieldName(Field field);

private:
    QVector<Row> m_tiles;
};
