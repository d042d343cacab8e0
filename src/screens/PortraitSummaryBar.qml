import QtQuick
import CustomerDisplay

// The portrait cart's compact summary above the list: the grand total and the item count.
Rectangle {
    objectName: "summaryBar"
    color: Theme.panelFill
    readonly property var bar: ScreenModel.summaryBar
    implicitHeight: column.implicitHeight + 24

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.panelEdge }

    Column {
        id: column
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: items.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        ProText { s: bar.caption }
        Item {
            width: parent.width
            height: total.implicitHeight * total.scale
            ProText {
                id: total
                s: bar.grandTotal
                transformOrigin: Item.TopLeft
                fit: naturalWidth > parent.width ? parent.width / naturalWidth : 1
            }
        }
    }
    ProText {
        id: items
        s: bar.items
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
    }
}
