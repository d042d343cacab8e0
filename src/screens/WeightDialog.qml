import QtQuick
import CustomerDisplay

// The net weight in very large figures with its price; covers the whole window.
Rectangle {
    id: weightDialog
    objectName: "weightDialog"
    property var dialog: ({})
    color: Theme.pageBackground
    MouseArea { anchors.fill: parent }

    Flickable {
        anchors.fill: parent
        anchors.margins: 24
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: parent.width
            y: Math.max(0, (parent.height - implicitHeight) / 2)
            ProText { s: dialog.caption; anchors.horizontalCenter: parent.horizontalCenter }
            Item { width: 1; height: 14 }
            // The weight and its unit, shrunk together to fit 90 % of the dialog's width, never
            // enlarged.
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: figures.implicitWidth * figures.scale
                height: figures.implicitHeight * figures.scale
                Row {
                    id: figures
                    objectName: "weightFigures"
                    spacing: 14
                    transformOrigin: Item.TopLeft
                    scale: Math.min(1, 0.9 * weightDialog.width / Math.max(1, implicitWidth))
                    ProText { id: weight; objectName: "weightText"; s: dialog.weight }
                    ProText { s: dialog.unit; anchors.baseline: weight.baseline }
                }
            }
            Item { width: 1; height: 30; visible: dialog.showPrice === true }
            ProCard {
                objectName: "priceCard"
                visible: dialog.showPrice === true
                anchors.horizontalCenter: parent.horizontalCenter
                radius: 14
                width: priceColumn.implicitWidth + 56
                height: priceColumn.implicitHeight + 32
                Column {
                    id: priceColumn
                    x: 28
                    y: 16
                    ProText { s: dialog.priceCaption }
                    ProText { objectName: "priceText"; s: dialog.price }
                }
            }
        }
    }
}
