import QtQuick
import CustomerDisplay

// The landscape cart's left pane: logo, the grand total in large figures, the item count,
// subtotal and tax, and a closing note.
Rectangle {
    id: panel
    objectName: "summaryPanel"
    color: Theme.panelFill
    readonly property var summary: ScreenModel.summaryPanel

    Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Theme.panelEdge }

    Item {
        id: area
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.topMargin: 38
        anchors.bottomMargin: 38

        InteractiveLogo { size: summary.logoSize; anchors.top: parent.top; anchors.left: parent.left }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            ProText { s: summary.caption }
            Item { width: 1; height: 6 }
            Item {
                width: parent.width
                height: grandTotal.implicitHeight * grandTotal.scale
                ProText {
                    id: grandTotal
                    objectName: "grandTotal"
                    s: summary.grandTotal
                    transformOrigin: Item.TopLeft
                    fit: naturalWidth > parent.width ? parent.width / naturalWidth : 1
                }
            }
            Item { width: 1; height: 6 }
            Rectangle { width: 56; height: 4; radius: 2; color: Theme.primary }
            Item { width: 1; height: 8 }
            FlowRow {
                objectName: "summaryFigures"
                width: parent.width
                height: implicitHeight
                spacing: 12
                lineSpacing: 4
                ProText { s: summary.items }
                ProText { s: summary.dot; readonly property bool separator: true }
                ProText { s: summary.subtotal }
                ProText { s: summary.dot; readonly property bool separator: true }
                ProText { s: summary.tax }
            }
        }

        ProText {
            s: summary.footer
            anchors.bottom: parent.bottom
            width: parent.width
            wrapMode: Text.WordWrap
        }
    }
}
