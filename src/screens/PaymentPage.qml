import QtQuick
import CustomerDisplay

// The payment screen: the hosted QR card, the crypto picture card or the status page of a
// card payment, centred in a vertical scroll view at least as tall as the window.
Rectangle {
    id: page
    objectName: "paymentPage"
    color: Theme.pageBackground
    readonly property var payment: ScreenModel.payment

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.leftMargin: page.payment.sideMargin
        anchors.rightMargin: page.payment.sideMargin
        contentWidth: width
        contentHeight: Math.max(height, form.height + 2 * page.payment.topBottomMargin)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Loader {
            id: form
            anchors.horizontalCenter: parent.horizontalCenter
            y: (scroller.contentHeight - height) / 2
            sourceComponent: page.payment.form === "regular" ? statusPage : qrCard
        }
    }

    Component { id: statusPage; PaymentStatusPage { payment: page.payment; width: scroller.width } }
    Component { id: qrCard; QrPaymentCard { payment: page.payment; qr: page.payment.qr } }
}
