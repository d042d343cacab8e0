import QtQuick
import CustomerDisplay

// The staff dialog: the display ID with copy, and the stored server address, read only.
Item {
    id: root
    property var dialog: ({})
    ProCard {
        objectName: "ipDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        height: Math.min(parent.height - 48, column.implicitHeight + 48)
        radius: 16
        MouseArea { anchors.fill: parent }
        Flickable {
            anchors.fill: parent
            anchors.margins: 24
            contentHeight: column.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: column
                width: parent.width
                spacing: 10
                ProText { s: dialog.caption }
                ProText { s: dialog.idLabel }
                Rectangle {
                    objectName: "displayIdBox"
                    width: parent.width
                    height: idText.implicitHeight + 20
                    radius: 10
                    color: Theme.panelFill
                    border.width: 1
                    border.color: Theme.border
                    ProText {
                        id: idText
                        objectName: "displayId"
                        s: dialog.displayId
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.right: copyIcon.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    // A "copy" sign: two overlapping rounded sheets.
                    Item {
                        id: copyIcon
                        width: 18
                        height: 18
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle { x: 0; y: 0; width: 12; height: 13; radius: 3; color: "transparent"; border.width: 1.6; border.color: Theme.bodyGrey }
                        Rectangle { x: 5; y: 5; width: 12; height: 13; radius: 3; color: Theme.panelFill; border.width: 1.6; border.color: Theme.bodyGrey }
                    }
                    TapHandler { onTapped: DialogStack.copyToClipboard(dialog.copyText) }
                }
                ProText { s: dialog.addressLabel }
                Rectangle {
                    objectName: "serverAddressField"
                    width: parent.width
                    height: address.implicitHeight + 24
                    radius: 10
                    color: Theme.panelFill
                    border.width: address.activeFocus ? 1.5 : 1
                    border.color: address.activeFocus ? Theme.primary : Theme.border
                    TextInput {
                        id: address
                        objectName: "serverAddress"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.margins: 12
                        anchors.verticalCenter: parent.verticalCenter
                        readOnly: true
                        selectByMouse: true
                        clip: true
                        text: dialog.address.text
                        color: dialog.address.color
                        font.family: Theme.fontFamily
                        font.pixelSize: dialog.address.size
                    }
                    ProText {
                        objectName: "serverAddressHint"
                        s: dialog.hint
                        visible: dialog.showHint === true
                        anchors.left: address.left
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Row {
                    anchors.right: parent.right
                    spacing: 10
                    topPadding: 6
                    Rectangle {
                        objectName: "closeButton"
                        width: closeText.implicitWidth + 32
                        height: 40
                        radius: 10
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.border
                        ProText { id: closeText; s: dialog.closeLabel; anchors.centerIn: parent }
                        TapHandler { onTapped: DialogStack.dismissTop() }
                    }
                    Rectangle {
                        objectName: "copyIdButton"
                        width: copyText.implicitWidth + 32
                        height: 40
                        radius: 10
                        color: Theme.primary
                        ProText { id: copyText; s: dialog.copyLabel; anchors.centerIn: parent }
                        TapHandler { onTapped: DialogStack.copyToClipboard(dialog.copyText) }
                    }
                }
            }
        }
    }
}
