import QtQuick
import CustomerDisplay

// One cart line: combo header, then thumbnail, quantity, name with its labels and the amount,
// then the void reason, over a thin separator. Each field is a role of the tile list of its
// own; texts and their styles are separate roles, so a new price re-evaluates only the text.
// Placed by bindings rather than positioners, which lay out at the next polish: the tile has
// its final height when the list places it.
Item {
    id: tileView
    objectName: "orderLineTile"
    required property bool showPhoto
    required property string photoSource
    required property string initials
    required property var initialsStyle
    required property string quantity
    required property var quantityStyle
    required property string name
    required property var nameStyle
    required property bool voided
    required property var feeLabel
    required property var chips
    required property var chipTexts
    required property string amountKind
    required property string amount
    required property var amountStyle
    required property bool hasAmountDetail
    required property string amountDetail
    required property var amountDetailStyle
    required property bool amountDetailStruck
    required property bool hasComboHeader
    required property var comboHeader
    required property bool hasVoidReason
    required property string voidReason
    required property var voidReasonStyle
    height: separator.y + separator.height
    // The list keeps the tiles it lets go of and gives them the next rows it shows, so a new
    // sale or a scroll sets texts on tiles that exist instead of making them. A kept tile is
    // hidden until it is given a row again.
    ListView.onPooled: visible = false
    ListView.onReused: visible = true

    // The combo's name, its pill and its price over the combo's first line. Most lines are in
    // no combo: the header is made only for those that are.
    Loader {
        id: comboHeader
        objectName: "comboHeader"
        active: tileView.hasComboHeader
        width: parent.width
        // The header is sized by the loader (an explicit size is handed down to the item).
        height: item ? item.neededHeight : 0
        sourceComponent: Item {
            readonly property var header: tileView.comboHeader
            readonly property real neededHeight: Math.ceil(Math.max(comboName.implicitHeight, comboPill.implicitHeight)) + 12
            ProText {
                id: comboName
                objectName: "comboName"
                s: parent.header.name
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 2
                // The room is in drawn pixels; the text is laid out larger and drawn scaled down.
                width: Math.min(implicitWidth, (parent.width - comboPill.width - comboPrice.naturalWidth - 24) / sizeScale)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                id: comboPill
                anchors.left: comboName.left
                anchors.leftMargin: Math.ceil(comboName.width * comboName.sizeScale) + 8
                anchors.verticalCenter: comboName.verticalCenter
                radius: 6
                color: Theme.accentFill
                width: Math.ceil(pillText.naturalWidth) + 16
                height: Math.ceil(pillText.naturalHeight) + 6
                ProText { id: pillText; objectName: "comboPill"; s: parent.parent.header.pill; anchors.centerIn: parent; horizontalAlignment: Text.AlignHCenter }
            }
            ProText {
                id: comboPrice
                objectName: "comboPrice"
                s: parent.header.price
                anchors.right: parent.right
                anchors.verticalCenter: comboName.verticalCenter
                horizontalAlignment: Text.AlignRight
            }
        }
    }

    Item {
        id: mainRow
        y: comboHeader.height
        width: parent.width
        // Whole pixels, so the list's rows and its end stay on the pixel grid.
        height: Math.ceil(Math.max(46, qty.height, middle.implicitHeight, amountColumn.implicitHeight)) + 20

        // Thumbnail: the photo clipped to its rounded square, or the initials.
        Rectangle {
            id: thumb
            objectName: "thumbnail"
            x: 0
            y: 10
            width: 46
            height: 46
            radius: 10
            color: tileView.showPhoto ? Theme.neutralFill : Theme.accentFill
            Image {
                anchors.fill: parent
                visible: tileView.showPhoto && status === Image.Ready
                asynchronous: true
                sourceSize: Qt.size(46, 46)
                source: tileView.showPhoto ? tileView.photoSource : ""
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: Theme.border
                visible: tileView.showPhoto
            }
            ProText { s: tileView.initialsStyle; text: tileView.initials; visible: !tileView.showPhoto; anchors.centerIn: parent }
        }

        Rectangle {
            id: qty
            objectName: "quantityChip"
            anchors.left: thumb.right
            anchors.leftMargin: 10
            // Centred on the thumbnail; a quantity drawn larger than the chip grows it.
            y: 10 + Math.max(0, Math.round((46 - height) / 2))
            height: Math.max(26, Math.ceil(qtyText.naturalHeight) + 6)
            width: Math.max(38, Math.ceil(qtyText.naturalWidth) + 14)
            radius: 6
            color: Theme.neutralFill
            ProText {
                id: qtyText
                s: tileView.quantityStyle
                text: tileView.quantity
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
            }
        }

        Item {
            id: middle
            anchors.left: qty.right
            anchors.leftMargin: 12
            anchors.right: amountColumn.left
            anchors.rightMargin: 12
            y: 10
            implicitHeight: chipRow.visible ? chipRow.y + chipRow.height : nameLabel.height
            OrderFeeInfoLabel {
                id: nameLabel
                width: parent.width
                nameText: tileView.name
                nameStyle: tileView.nameStyle
                voided: tileView.voided
                fee: tileView.feeLabel
            }
            FlowRow {
                id: chipRow
                objectName: "chipRow"
                y: nameLabel.height + 6
                visible: chipRepeater.count > 0
                width: parent.width
                height: implicitHeight
                spacing: 6
                lineSpacing: 4
                // By count, so new prices on the same chips update them instead of making new ones.
                Repeater {
                    id: chipRepeater
                    model: tileView.chips.length
                    delegate: Chip {
                        objectName: "chip"
                        required property int index
                        // The looks and the texts arrive as two roles: for a moment one may be a
                        // chip longer than the other.
                        chip: tileView.chips[index] ?? ({})
                        label: tileView.chipTexts[index] ?? ""
                    }
                }
            }
        }

        Column {
            id: amountColumn
            objectName: "amountColumn"
            anchors.right: parent.right
            y: 10
            width: tileView.amountKind === "none" ? 0 : Math.ceil(Math.max(amount.naturalWidth, detail.naturalWidth, closeMark.width))
            ProText {
                id: amount
                objectName: "tileAmount"
                s: tileView.amountStyle
                text: tileView.amount
                visible: tileView.amountKind === "amount"
                anchors.right: parent.right
                horizontalAlignment: Text.AlignRight
            }
            ProText {
                id: detail
                s: tileView.amountDetailStyle
                text: tileView.amountDetail
                visible: tileView.amountKind === "amount" && tileView.hasAmountDetail
                strikeout: tileView.amountDetailStruck
                anchors.right: parent.right
                horizontalAlignment: Text.AlignRight
            }
            // The red rounded close mark of a voided line, made only for one.
            Loader {
                id: closeMark
                objectName: "voidMark"
                active: tileView.amountKind === "close"
                visible: active
                width: active ? 22 : 0
                height: active ? 22 : 0
                anchors.right: parent.right
                sourceComponent: Item {
                    Rectangle { anchors.centerIn: parent; width: 18; height: 3; radius: 1.5; color: Theme.red; rotation: 45 }
                    Rectangle { anchors.centerIn: parent; width: 18; height: 3; radius: 1.5; color: Theme.red; rotation: -45 }
                }
            }
        }
    }

    // Why a line was voided, under it; made only for a line that has a reason.
    Loader {
        id: voidReason
        y: mainRow.y + mainRow.height
        width: parent.width
        height: item ? Math.ceil(item.naturalHeight) : 0
        active: tileView.hasVoidReason
        sourceComponent: ProText {
            objectName: "voidReason"
            // Laid out at the larger whole size it is drawn down from, about its top left corner:
            // its paddings and width are in those units, its height in drawn pixels.
            transformOrigin: Item.TopLeft
            s: tileView.voidReasonStyle
            text: tileView.voidReason
            leftPadding: (46 + 10) / sizeScale
            width: voidReason.width / sizeScale
            wrapMode: Text.Wrap
            bottomPadding: 8 / sizeScale
        }
    }

    Rectangle { id: separator; y: voidReason.y + voidReason.height; width: parent.width; height: 1; color: Theme.separator }
}
