import QtQuick

// One cart line: combo header, then thumbnail, quantity, name with its labels and the amount,
// then the void reason, over a thin separator.
Column {
    id: tileView
    objectName: "orderLineTile"
    // The tile's fields: a row of the tile list (one role per field) or a plain tile map. Texts
    // and their styles are separate fields, so a new price re-evaluates only the text.
    property var tile: ({})
    readonly property var chips: tile.chips || []
    readonly property var chipTexts: tile.chipTexts || []
    spacing: 0

    Item {
        objectName: "comboHeader"
        visible: tileView.tile.hasComboHeader === true
        width: parent.width
        height: visible ? Math.max(comboName.implicitHeight, comboPill.implicitHeight) + 12 : 0
        readonly property var header: tileView.tile.comboHeader || ({})
        ProText {
            id: comboName
            s: parent.header.name
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 2
            width: Math.min(implicitWidth, parent.width - comboPill.width - comboPrice.width - 24)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            id: comboPill
            anchors.left: comboName.right
            anchors.leftMargin: 8
            anchors.verticalCenter: comboName.verticalCenter
            radius: 6
            color: "#FFFBEEE1"
            width: pillText.implicitWidth + 16
            height: pillText.implicitHeight + 6
            ProText { id: pillText; s: parent.parent.header.pill; anchors.centerIn: parent }
        }
        ProText { id: comboPrice; s: parent.header.price; anchors.right: parent.right; anchors.verticalCenter: comboName.verticalCenter }
    }

    Item {
        id: mainRow
        width: parent.width
        height: Math.max(46, middle.implicitHeight, amountColumn.implicitHeight) + 20

        // Thumbnail: the photo clipped to its rounded square, or the initials.
        Rectangle {
            id: thumb
            objectName: "thumbnail"
            x: 0
            y: 10
            width: 46
            height: 46
            radius: 10
            color: tileView.tile.showPhoto ? "#FFF0EDE6" : "#FFFBEEE1"
            Image {
                anchors.fill: parent
                visible: tileView.tile.showPhoto === true && status === Image.Ready
                asynchronous: true
                sourceSize: Qt.size(46, 46)
                source: tileView.tile.showPhoto ? tileView.tile.photoSource : ""
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: "#FFE4DFD6"
                visible: tileView.tile.showPhoto === true
            }
            ProText { s: tileView.tile.initialsStyle; text: tileView.tile.initials || ""; visible: !tileView.tile.showPhoto; anchors.centerIn: parent }
        }

        Rectangle {
            id: qty
            objectName: "quantityChip"
            anchors.left: thumb.right
            anchors.leftMargin: 10
            y: 10 + (46 - height) / 2
            height: 26
            width: Math.max(38, qtyText.implicitWidth + 14)
            radius: 6
            color: "#FFF0EDE6"
            ProText { id: qtyText; s: tileView.tile.quantityStyle; text: tileView.tile.quantity || ""; anchors.centerIn: parent }
        }

        Column {
            id: middle
            anchors.left: qty.right
            anchors.leftMargin: 12
            anchors.right: amountColumn.left
            anchors.rightMargin: 12
            y: 10
            spacing: 6
            OrderFeeInfoLabel { width: parent.width; tile: tileView.tile }
            Flow {
                objectName: "chipRow"
                visible: chipRepeater.count > 0
                width: parent.width
                spacing: 6
                // By count, so new prices on the same chips update them instead of making new ones.
                Repeater {
                    id: chipRepeater
                    model: tileView.chips.length
                    delegate: Chip {
                        objectName: "chip"
                        chip: tileView.chips[index] || ({})
                        label: tileView.chipTexts[index] || ""
                    }
                }
            }
        }

        Column {
            id: amountColumn
            objectName: "amountColumn"
            anchors.right: parent.right
            y: 10
            width: tileView.tile.amountKind === "none" ? 0 : Math.max(amount.implicitWidth, detail.implicitWidth, closeMark.width)
            ProText {
                id: amount
                objectName: "tileAmount"
                s: tileView.tile.amountStyle
                text: tileView.tile.amount || ""
                visible: tileView.tile.amountKind === "amount"
                anchors.right: parent.right
            }
            ProText {
                id: detail
                s: tileView.tile.amountDetailStyle
                text: tileView.tile.amountDetail || ""
                visible: tileView.tile.amountKind === "amount" && tileView.tile.hasAmountDetail === true
                font.strikeout: tileView.tile.amountDetailStruck === true
                anchors.right: parent.right
            }
            // The red rounded close mark of a voided line.
            Item {
                id: closeMark
                objectName: "voidMark"
                visible: tileView.tile.amountKind === "close"
                width: visible ? 22 : 0
                height: visible ? 22 : 0
                anchors.right: parent.right
                Repeater {
                    model: 2
                    Rectangle {
                        anchors.centerIn: parent
                        width: 18
                        height: 3
                        radius: 1.5
                        color: "#FFD3382B"
                        rotation: index === 0 ? 45 : -45
                    }
                }
            }
        }
    }

    ProText {
        objectName: "voidReason"
        visible: tileView.tile.hasVoidReason === true
        s: tileView.tile.voidReasonStyle
        text: tileView.tile.voidReason || ""
        leftPadding: 46 + 10
        width: parent.width
        wrapMode: Text.Wrap
        bottomPadding: 8
    }

    Rectangle { width: parent.width; height: 1; color: "#FFEDEAE3" }
}
