import QtQuick
import CustomerDisplay

// The applied promotions under the cart list; nothing when none applies.
Column {
    id: block
    objectName: "promoBlock"
    readonly property var promo: ScreenModel.promo
    readonly property var lines: promo.shown ? promo.lines : []
    visible: promo.shown === true
    height: visible ? implicitHeight : 0
    topPadding: 10

    ProText { s: promo.title }
    Item { width: 1; height: 4 }
    // By count, so new savings update the lines instead of making new ones.
    Repeater {
        model: block.lines.length
        delegate: Item {
            required property int index
            // Read by position: while the lines shrink, one on its way out may outlive its entry.
            readonly property var line: block.lines[index] ?? ({})
            width: parent.width
            height: Math.max(description.naturalHeight, saving.naturalHeight) + 6
            ProText {
                id: description
                s: parent.line.description
                anchors.left: parent.left
                anchors.right: saving.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ProText {
                id: saving
                s: parent.line.saving
                anchors.right: parent.right
                horizontalAlignment: Text.AlignRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
