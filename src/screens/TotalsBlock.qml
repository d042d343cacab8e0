import QtQuick
import CustomerDisplay

// The totals under the cart list: the rows that apply, then the grand total.
Column {
    id: block
    objectName: "totalsBlock"
    readonly property var totals: ScreenModel.totals
    readonly property var rows: totals.rows || []

    Item { width: 1; height: 10 }
    Rectangle { width: parent.width; height: 1; color: Theme.border }
    Item { width: 1; height: 12 }
    // By count, so new amounts update the rows instead of making new ones.
    Repeater {
        model: block.rows.length
        delegate: Item {
            objectName: "totalsRow"
            required property int index
            // Read by position: while the rows shrink, a row on its way out may outlive its entry.
            readonly property var row: block.rows[index] ?? ({})
            width: parent.width
            height: Math.max(label.naturalHeight, value.naturalHeight) + 6
            ProText { id: label; s: parent.row.label; anchors.left: parent.left; anchors.verticalCenter: parent.verticalCenter }
            ProText {
                id: value
                s: parent.row.value
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
            }
        }
    }
    Item { width: 1; height: 4 }
    Rectangle { width: parent.width; height: 1; color: Theme.separator }
    Item { width: 1; height: 10 }
    Item {
        width: parent.width
        height: Math.max(totalLabel.implicitHeight, totalValue.implicitHeight)
        ProText { id: totalLabel; s: totals.total ? totals.total.label : ({}); anchors.left: parent.left; anchors.baseline: totalValue.baseline }
        ProText {
            id: totalValue
            objectName: "totalValue"
            s: totals.total ? totals.total.value : ({})
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            horizontalAlignment: Text.AlignRight
        }
    }
}
