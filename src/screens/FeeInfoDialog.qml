import QtQuick
import CustomerDisplay

// The description of an automatic fee, with one "Close" action.
Item {
    property var dialog: ({})
    ProCard {
        objectName: "feeInfoDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        height: Math.min(parent.height - 48, column.implicitHeight + 48)
        radius: 16
        elevated: true
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16
            ProText { s: dialog.title; width: parent.width; wrapMode: Text.Wrap }
            Flickable {
                width: parent.width
                height: Math.min(description.implicitHeight, 320)
                contentHeight: description.implicitHeight
                clip: true
                TextEdit {
                    id: description
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: dialog.text.text
                    color: dialog.text.color
                    font.family: Theme.fontFamily
                    font.pixelSize: dialog.text.size
                }
            }
            ProText {
                s: dialog.closeLabel
                anchors.right: parent.right
                padding: 8
                TapHandler { onTapped: DialogStack.dismissTop() }
            }
        }
    }
}
