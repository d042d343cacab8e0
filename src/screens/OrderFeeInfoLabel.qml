import QtQuick
import QtQuick.Controls

// A line's name, followed for an automatic fee with a description by an information button
// that opens the description.
Item {
    id: feeLabel
    property var tile: ({})
    readonly property var fee: tile.feeLabel || ({})
    implicitHeight: name.implicitHeight

    ProText {
        id: name
        objectName: "tileName"
        s: feeLabel.tile.nameStyle
        text: feeLabel.tile.name || ""
        anchors.left: parent.left
        width: Math.min(implicitWidth, parent.width - (fee.showInfoButton ? info.width + 6 : 0))
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        // A voided line is struck through in red, one stroke per line.
        Repeater {
            model: feeLabel.tile.voided ? name.lineCount : 0
            Rectangle {
                color: "#FFD3382B"
                height: 2
                width: name.paintedWidth
                y: Math.round((index + 0.5) * name.paintedHeight / Math.max(1, name.lineCount)) - 1
            }
        }
    }
    Rectangle {
        id: info
        objectName: "feeInfoButton"
        visible: fee.showInfoButton === true
        anchors.left: name.right
        anchors.leftMargin: 6
        anchors.verticalCenter: name.verticalCenter
        width: 20
        height: 20
        radius: 10
        color: "transparent"
        border.width: 1.5
        border.color: "#FF6B6560"
        Text {
            anchors.centerIn: parent
            text: "i"
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: 700
            color: "#FF6B6560"
        }
        HoverHandler { id: hover }
        ToolTip.visible: hover.hovered
        ToolTip.text: fee.tooltip || ""
        TapHandler { onTapped: dialogStack.openFeeInfoDialog(fee.title, fee.description) }
    }
}
