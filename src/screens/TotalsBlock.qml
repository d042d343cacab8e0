import QtQuick

// The totals under the cart list: the rows that apply, then the grand total.
Column {
    objectName: "totalsBlock"
    readonly property var totals: screenModel.totals

    Item { width: 1; height: 10 }
    Rectangle { width: parent.width; height: 1; color: "#FFE4DFD6" }
    Item { width: 1; height: 12 }
    Repeater {
        model: totals.rows
        delegate: Item {
            objectName: "totalsRow"
            width: parent.width
            height: Math.max(label.implicitHeight, value.implicitHeight) + 6
            ProText { id: label; s: modelData.label; anchors.left: parent.left; anchors.verticalCenter: parent.verticalCenter }
            ProText { id: value; s: modelData.value; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter }
        }
    }
    Item { width: 1; height: 4 }
    Rectangle { width: parent.width; height: 1; color: "#FFEDEAE3" }
    Item { width: 1; height: 10 }
    Item {
        width: parent.width
        height: Math.max(totalLabel.implicitHeight, totalValue.implicitHeight)
        ProText { id: totalLabel; s: totals.total ? totals.total.label : ({}); anchors.left: parent.left; anchors.baseline: totalValue.baseline }
        ProText { id: totalValue; objectName: "totalValue"; s: totals.total ? totals.total.value : ({}); anchors.right: parent.right; anchors.bottom: parent.bottom }
    }
}
