import QtQuick
import CustomerDisplay
import QtQuick.Controls

// A line's name, followed for an automatic fee with a description by an information button
// that opens the description.
Item {
    id: feeLabel
    property string nameText
    property var nameStyle: ({})
    property bool voided: false
    // {showInfoButton, tooltip, title, description}
    property var fee: ({})
    implicitHeight: name.naturalHeight

    ProText {
        id: name
        objectName: "tileName"
        s: feeLabel.nameStyle
        text: feeLabel.nameText
        anchors.left: parent.left
        // Drawn scaled down from its top left corner, so the label's height is what is drawn;
        // the room is in drawn pixels.
        transformOrigin: Item.TopLeft
        width: Math.min(implicitWidth, (parent.width - (info.active ? info.width + 6 : 0)) / sizeScale)
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        // A voided line is struck through in red, one stroke per line.
        Repeater {
            model: feeLabel.voided ? name.lineCount : 0
            Rectangle {
                color: Theme.red
                height: 2
                width: name.paintedWidth
                y: Math.round((index + 0.5) * name.paintedHeight / Math.max(1, name.lineCount)) - 1
            }
        }
    }
    // Made only for a line that has one: most tiles have none, and every tile the list makes
    // would otherwise make a button, its handlers and its tooltip as well.
    Loader {
        id: info
        active: feeLabel.fee.showInfoButton === true
        x: Math.ceil(name.width * name.sizeScale) + 6
        y: Math.round((name.naturalHeight - height) / 2)
        width: 20
        height: 20
        sourceComponent: Rectangle {
            objectName: "feeInfoButton"
            radius: 10
            color: "transparent"
            border.width: 1.5
            border.color: Theme.bodyGrey
            Text {
                anchors.centerIn: parent
                text: "i"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: 700
                color: Theme.bodyGrey
            }
            HoverHandler { id: hover }
            // Not over a dialog: the fee dialog the button opens leaves the pointer where it was.
            ToolTip.visible: hover.hovered && DialogStack.count === 0
            ToolTip.text: feeLabel.fee.tooltip ?? ""
            TapHandler { onTapped: DialogStack.openFeeInfoDialog(feeLabel.fee.title, feeLabel.fee.description) }
        }
    }
}
