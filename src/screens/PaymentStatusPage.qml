import QtQuick

// The status page of a card or terminal payment: badge, type chip, heading, explanation and
// the card of figures with the change due or the POS's message.
Column {
    id: statusPage
    objectName: "paymentStatusPage"
    property var payment: ({})
    readonly property string details: payment.details || ""
    spacing: 0

    PaymentStatusBadge {
        anchors.horizontalCenter: parent.horizontalCenter
        badge: statusPage.payment.badge
    }
    Item { width: 1; height: 22 }
    Rectangle {
        objectName: "paymentTypeChip"
        anchors.horizontalCenter: parent.horizontalCenter
        width: chipText.implicitWidth + 28
        height: chipText.implicitHeight + 12
        radius: height / 2
        color: statusPage.payment.chipFill
        ProText { id: chipText; s: statusPage.payment.chip; anchors.centerIn: parent }
    }
    Item { width: 1; height: 18 }
    ProText {
        objectName: "paymentHeading"
        s: statusPage.payment.heading
        width: Math.min(implicitWidth, statusPage.width)
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Item { width: 1; height: 10 }
    ProText {
        objectName: "paymentExplanation"
        s: statusPage.payment.explanation
        width: Math.min(implicitWidth, statusPage.payment.explanationMaxWidth, statusPage.width)
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Item { width: 1; height: 28 }

    ProCard {
        id: card
        objectName: "paymentDetailsCard"
        anchors.horizontalCenter: parent.horizontalCenter
        width: statusPage.payment.cardWidth
        height: detailsColumn.implicitHeight + 40
        radius: 16
        elevated: false

        Column {
            id: detailsColumn
            x: 28
            y: 20
            width: card.width - 56
            spacing: 10

            // The amount of a failed payment.
            Item {
                visible: statusPage.details === "failure"
                width: parent.width
                height: visible ? Math.max(dueLabel.implicitHeight, dueValue.implicitHeight) : 0
                ProText {
                    id: dueLabel
                    s: statusPage.payment.total.label
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - dueValue.width - 12)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                ProText {
                    id: dueValue
                    objectName: "amountDue"
                    s: statusPage.payment.total.value
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Rectangle {
                objectName: "paymentNotice"
                visible: statusPage.details === "failure"
                width: parent.width
                height: visible ? noticeText.implicitHeight + 24 : 0
                radius: 12
                color: statusPage.payment.noticeFill
                border.width: 1
                border.color: statusPage.payment.noticeBorder
                Rectangle {
                    id: noticeDot
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8; radius: 4
                    color: statusPage.payment.noticeDot
                }
                ProText {
                    id: noticeText
                    s: statusPage.payment.notice
                    anchors.left: noticeDot.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.WordWrap
                }
            }

            // The figures of a paid or pending payment.
            Repeater {
                model: statusPage.details === "failure" ? [] : statusPage.payment.rows
                PaymentSummaryRow { width: detailsColumn.width; row: modelData }
            }
            ProText {
                objectName: "pendingMessage"
                visible: statusPage.details === "pending" && statusPage.payment.pendingMessage !== undefined
                         && statusPage.payment.pendingMessage !== null
                s: visible ? statusPage.payment.pendingMessage : ({})
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Rectangle {
                visible: statusPage.details === "success"
                width: parent.width
                height: visible ? 1 : 0
                color: statusPage.payment.divider
            }
            Item {
                visible: statusPage.details === "success"
                width: parent.width
                height: visible ? Math.max(paidLabel.implicitHeight, paidValue.implicitHeight) : 0
                ProText {
                    id: paidLabel
                    s: statusPage.payment.total.label
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - paidValue.width - 12)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                ProText {
                    id: paidValue
                    objectName: "totalPaid"
                    s: statusPage.payment.total.value
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            PaymentBalanceBox {
                visible: statusPage.details !== "pending" && box.kind !== "none"
                width: parent.width
                box: statusPage.payment.balance
            }
        }
    }
}
