import QtQuick

// The applied promotions under the cart list; nothing when none applies.
Column {
    objectName: "promoBlock"
    readonly property var promo: screenModel.promo
    visible: promo.shown === true
    height: visible ? implicitHeight : 0
    topPadding: 10

    ProText { s: promo.title }
    Item { width: 1; height: 4 }
    Repeater {
        model: promo.shown ? promo.lines : []
        delegate: Item {
            width: parent.width
            height: Math.max(description.implicitHeight, saving.implicitHeight) + 6
            ProText {
                id: description
                s: modelData.description
                anchors.left: parent.left
                anchors.right: saving.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ProText {
                id: saving
                s: modelData.saving
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
