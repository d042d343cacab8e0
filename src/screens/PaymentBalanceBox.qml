import QtQuick

// The change due, on green, or the POS's message, on the light fill; as wide as the card.
Rectangle {
    id: root
    objectName: "paymentBalanceBox"
    property var box: ({})
    readonly property bool change: root.box.kind === "change"
    implicitHeight: (change ? Math.max(changeLabel.implicitHeight, changeValue.implicitHeight)
                            : messageText.implicitHeight) + 24
    height: visible ? implicitHeight : 0
    radius: 12
    color: root.box.fill || "transparent"
    border.width: 1
    border.color: root.box.border || "transparent"

    ProText {
        id: changeLabel
        visible: root.change
        s: root.box.label
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, root.width - 44 - changeValue.implicitWidth * changeValue.scale))
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    ProText {
        id: changeValue
        objectName: "changeDue"
        visible: root.change
        s: root.box.text
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        transformOrigin: Item.Right
        readonly property real room: Math.max(0, (root.width - 44) / 2)
        fit: naturalWidth > room && naturalWidth > 0 ? room / naturalWidth : 1
    }
    ProText {
        id: messageText
        objectName: "balanceMessage"
        visible: !root.change
        s: root.box.text
        x: 16
        width: root.width - 32
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
    }
}
