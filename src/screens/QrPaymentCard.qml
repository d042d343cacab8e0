import QtQuick
import CustomerDisplay

// The crypto and the hosted payment card: title, hint, the code in a white square, and the
// amount due. The hosted code is drawn here; the crypto code is a picture from the network
// that fades in once it has arrived and leaves the square white when it cannot be had.
ProCard {
    id: card
    objectName: "qrPaymentCard"
    property var payment: ({})
    property var qr: ({})
    readonly property bool hosted: payment.form === "hosted"
    width: qr.cardWidth
    height: column.implicitHeight + 52
    radius: 18
    elevated: true

    Column {
        id: column
        x: 26
        y: 26
        width: card.width - 52
        spacing: 0

        ProText {
            objectName: "qrTitle"
            s: card.qr.title
            width: Math.min(implicitWidth, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 6 }
        ProText {
            s: card.qr.subtitle
            width: Math.min(implicitWidth, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 20 }
        Rectangle {
            id: square
            objectName: "qrSquare"
            anchors.horizontalCenter: parent.horizontalCenter
            width: card.qr.square
            height: card.qr.square
            radius: card.qr.squareRadius
            color: Theme.cardFill
            border.width: 1
            border.color: card.qr.squareBorder

            QrCode {
                objectName: "hostedQrCode"
                visible: card.hosted
                anchors.fill: parent
                anchors.margins: card.qr.squarePadding
                quietMargin: card.qr.quietMargin
                text: card.hosted ? card.qr.payload : ""
                Accessible.role: Accessible.Graphic
                Accessible.name: "qr code"
            }
            NetworkPicture {
                id: picture
                objectName: "cryptoPicture"
                visible: !card.hosted
                anchors.fill: parent
                radius: card.qr.squareRadius
                source: card.hosted ? "" : card.qr.payload
                opacity: ready ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 250 } }
            }
        }
        Item { width: 1; height: 20 }
        ProText {
            s: card.qr.amountCaption
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Item { width: 1; height: 4 }
        Item {
            width: parent.width
            height: amount.implicitHeight * amount.scale
            ProText {
                id: amount
                objectName: "qrAmount"
                s: card.qr.amount
                anchors.horizontalCenter: parent.horizontalCenter
                transformOrigin: Item.Top
                fit: naturalWidth > parent.width && naturalWidth > 0 ? parent.width / naturalWidth : 1
            }
        }
        Item { width: 1; height: card.qr.spread ? 16 : 0 }
        Rectangle {
            visible: !!card.qr.spread
            width: parent.width
            height: visible ? 1 : 0
            color: card.payment.divider
        }
        Item { width: 1; height: card.qr.spread ? 14 : 0 }
        Item {
            visible: !!card.qr.spread
            width: parent.width
            height: visible ? Math.max(spreadLeft.implicitHeight, spreadRight.implicitHeight) : 0
            readonly property real half: width / 2
            ProText {
                id: spreadLeft
                s: card.qr.spread ? card.qr.spread.label : ({})
                transformOrigin: Item.Left
                fit: naturalWidth > parent.half && naturalWidth > 0 ? parent.half / naturalWidth : 1
            }
            ProText {
                id: spreadRight
                s: card.qr.spread ? card.qr.spread.value : ({})
                anchors.right: parent.right
                transformOrigin: Item.Right
                fit: naturalWidth > parent.half && naturalWidth > 0 ? parent.half / naturalWidth : 1
            }
        }
    }
}
