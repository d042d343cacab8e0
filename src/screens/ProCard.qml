import QtQuick
import CustomerDisplay

// A white card with a 1 px border, rounded corners and one baked shadow. Children go inside,
// `padding` from the edge.
Item {
    id: card
    property real radius: 16
    property bool elevated: false
    property real padding: 0
    property color fill: Theme.cardFill
    property color borderColor: Theme.border
    default property alias content: inner.data
    readonly property var shadow: ScreenModel.cardShadow(elevated, radius, width, height)

    BorderImage {
        x: -card.shadow.margin + card.shadow.offsetX
        y: -card.shadow.margin + card.shadow.offsetY
        width: card.width + 2 * card.shadow.margin
        height: card.height + 2 * card.shadow.margin
        source: card.width > 0 && card.height > 0 ? card.shadow.source : ""
        border.left: card.shadow.border
        border.right: card.shadow.border
        border.top: card.shadow.border
        border.bottom: card.shadow.border
        smooth: false
        // Baked on Qt's image loading thread (the provider locks its cache): a shadow of a new
        // size took the UI thread 10 to 13 ms, and the payment page's first show two of them.
        asynchronous: true
    }
    Rectangle {
        anchors.fill: parent
        color: card.fill
        border.width: 1
        border.color: card.borderColor
        radius: card.radius
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
