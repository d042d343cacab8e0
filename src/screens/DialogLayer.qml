import QtQuick
import CustomerDisplay

// The open dialogs over the screen, bottom to top, each above a dimmed barrier that dismisses
// the top one when tapped.
Item {
    id: dialogLayer
    // By count, so that a new weight shows in the open weight dialog instead of making it again
    // (a scale sends one many times a second while an item settles).
    Repeater {
        model: DialogStack.count
        delegate: Item {
            id: entry
            required property int index
            width: dialogLayer.width
            height: dialogLayer.height
            // Read by position: while the stack shrinks, an entry on its way out may outlive its dialog.
            readonly property var dialog: DialogStack.dialogs[index] ?? ({})
            readonly property string kind: dialog.kind ?? ""
            opacity: 0
            Component.onCompleted: fadeIn.start()
            // Another kind of dialog in the same place fades in as a new one.
            onKindChanged: fadeIn.restart()
            NumberAnimation { id: fadeIn; target: entry; property: "opacity"; from: 0; to: 1; duration: 300 }

            Rectangle {
                objectName: "dialogBarrier"
                anchors.fill: parent
                color: Theme.barrier
                MouseArea {
                    anchors.fill: parent
                    onClicked: DialogStack.dismissTop()
                }
            }
            Loader {
                anchors.fill: parent
                sourceComponent: {
                    switch (entry.kind) {
                    case "weight": return weightComponent
                    case "pairing": return pairingComponent
                    case "deviceInfo": return deviceInfoComponent
                    case "feeInfo": return feeInfoComponent
                    }
                    return null
                }
            }
            Component { id: weightComponent; WeightDialog { dialog: entry.dialog } }
            Component { id: pairingComponent; PairingDialog { dialog: entry.dialog } }
            Component { id: deviceInfoComponent; IpDialog { dialog: entry.dialog } }
            Component { id: feeInfoComponent; FeeInfoDialog { dialog: entry.dialog } }
        }
    }
}
