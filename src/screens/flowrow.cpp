#include "screens/flowrow.h"

#include <algorithm>
#include <cmath>

namespace flowlayout {

Result arrange(const std::vector<Item> &items, double available, double spacing, double lineSpacing)
{
    Result result;
    result.items.resize(items.size());
    // Indices of the shown items, line by line.
    std::vector<std::vector<std::size_t>> lines(1);
    std::vector<double> lineWidths(1, 0.0);
    const auto startLine = [&] {
        if (!lines.back().empty()) {
            lines.emplace_back();
            lineWidths.push_back(0);
        }
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        Placement &placement = result.items[i];
        const bool lineEmpty = lines.back().empty();
        const double at = lineEmpty ? 0 : lineWidths.back() + spacing;
        if (item.separator) {
            const bool fitsWithNext =
                i + 1 < items.size() && at + item.width + spacing + items[i + 1].width <= available;
            if (lineEmpty || !fitsWithNext) {
                placement.shown = false;
                if (!lineEmpty && i + 1 < items.size())
                    startLine();
                continue;
            }
        } else if (!lineEmpty && at + item.width > available) {
            startLine();
            placement.x = 0;
            lines.back().push_back(i);
            lineWidths.back() = item.width;
            continue;
        }
        placement.x = std::round(at);
        lines.back().push_back(i);
        lineWidths.back() = at + item.width;
    }

    double top = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        if (lines[line].empty())
            continue;
        double height = 0;
        for (const std::size_t i : lines[line])
            height = std::max(height, items[i].height);
        for (const std::size_t i : lines[line])
            result.items[i].y = top + std::round((height - items[i].height) / 2);
        result.width = std::max(result.width, lineWidths[line]);
        result.height = top + height;
        top += height + lineSpacing;
    }
    return result;
}

} // namespace flowlayout

FlowRow::FlowRow(QQuickItem *parent) : QQuickItem(parent) {}

// The children outlive this part of the item: the base class lets go of them, and they must not
// call back into a row that is gone.
FlowRow::~FlowRow()
{
    for (QQuickItem *child : childItems())
        disconnect(child, nullptr, this, nullptr);
}

void FlowRow::setSpacing(qreal spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    arrange();
}

void FlowRow::setLineSpacing(qreal spacing)
{
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    emit lineSpacingChanged();
    arrange();
}

void FlowRow::watch(QQuickItem *child)
{
    connect(child, &QQuickItem::widthChanged, this, &FlowRow::arrange);
    connect(child, &QQuickItem::heightChanged, this, &FlowRow::arrange);
    connect(child, &QQuickItem::visibleChanged, this, &FlowRow::arrange);
}

void FlowRow::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        watch(data.item);
        arrange();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        arrange();
    }
    QQuickItem::itemChange(change, data);
}

void FlowRow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        arrange();
}

void FlowRow::componentComplete()
{
    QQuickItem::componentComplete();
    arrange();
}

// Laid out at the next polish, a tile would change its height after the list placed it: the
// list would push the tiles under it down, past where it keeps tiles, and make them again,
// unlaid-out, on every frame.
void FlowRow::arrange()
{
    if (!isComponentComplete())
        return;
    std::vector<QQuickItem *> children;
    std::vector<flowlayout::Item> items;
    for (QQuickItem *child : childItems()) {
        // The Repeater that makes the labels is a child too, but no label.
        if (!child->isVisible() || child->inherits("QQuickRepeater"))
            continue;
        children.push_back(child);
        items.push_back({child->width(), child->height(), child->property("separator").toBool()});
    }
    const flowlayout::Result result = flowlayout::arrange(items, width(), m_spacing, m_lineSpacing);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const flowlayout::Placement &placement = result.items[i];
        children[i]->setPosition(QPointF(placement.x, placement.y));
        if (items[i].separator)
            children[i]->setOpacity(placement.shown ? 1 : 0);
    }
    setImplicitSize(result.width, result.height);
}
