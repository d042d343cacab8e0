import QtQuick

// One row of figures: the label on the left, cut with an ellipsis; 12 apart, the value on the
// right, shrunk to fit when it is wider than half the row.
Item {
    id: summaryRow
    property var row: ({})
    implicitHeight: Math.max(label.implicitHeight, value.implicitHeight)
    height: implicitHeight

    readonly property real valueRoom: Math.max(0, (width - 12) / 2)
    ProText {
        id: value
        s: summaryRow.row.value
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        transformOrigin: Item.Right
        fit: naturalWidth > summaryRow.valueRoom && naturalWidth > 0 ? summaryRow.valueRoom / naturalWidth : 1
    }
    ProText {
        id: label
        s: summaryRow.row.label
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, summaryRow.width - 12 - value.implicitWidth * value.scale))
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
