#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace flowlayout {

struct Item
{
    double width = 0;
    double height = 0;
    // A separator (the "·" between figures) is shown only between two items of one line.
    bool separator = false;
};

struct Placement
{
    double x = 0;
    double y = 0;
    bool shown = true;
};

struct Result
{
    std::vector<Placement> items;
    double width = 0;
    double height = 0;
};

// Lays the items out left to right, `spacing` apart, starting a new line `lineSpacing` below
// when the next one would pass `available`; each item is centred vertically on its line.
// Positions are whole pixels.
Result arrange(const std::vector<Item> &items, double available, double spacing, double lineSpacing);

} // namespace flowlayout

// A row of labels that wraps onto further lines, with its own gap between lines and each label
// centred on its line (a Flow has one gap for both and aligns to the top). Children that declare
// `property bool separator: true` are hidden where they would end or start a line. It lays out
// at once on every change rather than at the next polish, so a list delegate that holds it has
// its final height when the list places it.
class FlowRow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
public:
    explicit FlowRow(QQuickItem *parent = nullptr);
    ~FlowRow() override;

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);

signals:
    void spacingChanged();
    void lineSpacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    void watch(QQuickItem *child);
    void arrange();

    qreal m_spacing = 0;
    qreal m_lineSpacing = 0;
};
