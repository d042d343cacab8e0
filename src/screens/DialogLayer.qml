import QtQuick
import CustomerDisplay

// The open dialogs over the screen, bottom to top, each above a dimmed barrier that dismisses
// the top one when tapped.
Item {
    id: dialogLayer
    // From the stack's list model: a new weight shows in the open weight dialog (a scale sends
    // one many times a second while an item settles), and a dialog opened over another leaves
    // the one below as it is. A dialog of another kind in a place is a new dialog there.
    Repeater {
        model: DialogStack.model
        delegate: Item {
            id: entry
            required property var dialog
            required property string kind
            width: dialogLayer.width
            height: dialogLayer.height
            opacity: 0
            Component.onCompleted: fadeIn.start()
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
