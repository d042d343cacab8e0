import QtQuick
import CustomerDisplay

// A plain page while a payment runs: the payment type, its status and message, and the total.
Rectangle {
    objectName: "paymentPage"
    color: Theme.pageBackground
    readonly property var payment: ScreenModel.payment

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 720)
        spacing: 14
        ProText { s: payment.caption; width: parent.width; horizontalAlignment: Text.AlignHCenter }
        ProText {
            objectName: "paymentStatus"
            s: payment.status
            visible: payment.hasStatus
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        ProText { s: payment.message; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
        ProText { s: payment.total; width: parent.width; horizontalAlignment: Text.AlignHCenter }
    }
}
