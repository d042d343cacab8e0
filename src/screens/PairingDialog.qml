import QtQuick
import CustomerDisplay

// The display's pairing code on a card in the middle of the screen.
Item {
    property var dialog: ({})
    ProCard {
        objectName: "pairingDialog"
        anchors.centerIn: parent
        radius: 16
        width: content.implicitWidth + 80
        height: content.implicitHeight + 60
        MouseArea { anchors.fill: parent }
        Column {
            id: content
            x: 40
            y: 30
            spacing: 10
            ProText { s: dialog.caption }
            ProText { objectName: "pairingCode"; s: dialog.code }
        }
    }
}
