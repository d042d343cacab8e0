import QtQuick
import CustomerDisplay

// The cart view: in landscape a "Checkout" header, the list of line tiles, the applied
// promotions and the totals; in portrait the summary bar on top instead of the header.
Rectangle {
    id: view
    objectName: "cartView"
    property bool landscape: true
    color: Theme.pageBackground
    readonly property var cartHeader: ScreenModel.cartHeader

    PortraitSummaryBar {
        id: bar
        visible: !view.landscape
        width: parent.width
        height: visible ? implicitHeight : 0
    }

    Item {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: view.landscape ? 38 : 16
        anchors.rightMargin: view.landscape ? 38 : 16
        anchors.topMargin: view.landscape ? 26 : 0
        anchors.bottomMargin: view.landscape ? 20 : 12

        Item {
            id: header
            objectName: "cartHeader"
            visible: view.landscape
            width: parent.width
            height: visible ? title.height + 10 + 2 : 0
            ProText { id: title; s: view.cartHeader.title; anchors.left: parent.left }
            ProText { s: view.cartHeader.items; anchors.right: parent.right; anchors.baseline: title.baseline }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 2; color: Theme.ink }
        }

        ListView {
            id: list
            objectName: "cartList"
            anchors.top: header.bottom
            anchors.topMargin: view.landscape ? 6 : 0
            anchors.bottom: footer.top
            width: parent.width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: ScreenModel.tiles
            delegate: OrderLineTile {
                width: ListView.view.width
            }

            NumberAnimation {
                id: toEnd
                target: list
                property: "contentY"
                duration: 300
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
                // The curve ends a hair short of its target (1685.9999999977 for 1686).
                onFinished: list.contentY = to
            }
            // After every rebuild the newest line is scrolled into view.
            function scrollToEnd() {
                if (count === 0)
                    return;
                const from = contentY;
                positionViewAtEnd();
                // On whole pixels: a tile off the pixel grid costs the software renderer a
                // redraw of far more than changed, on every update.
                const to = Math.round(contentY);
                // Already at the end: an animation in place would only draw the same frames.
                if (Math.abs(to - from) < 0.5) {
                    contentY = to;
                    return;
                }
                contentY = from;
                toEnd.stop();
                toEnd.from = from;
                toEnd.to = to;
                toEnd.start();
            }
            Connections {
                target: ScreenModel
                function onCartRebuilt() { Qt.callLater(list.scrollToEnd) }
            }
            // The first rows are laid out, and the totals under the list take their room, only
            // after the rebuild that brought them: follow the end until the view has settled.
            onContentHeightChanged: if (!toEnd.running) Qt.callLater(list.scrollToEnd)
            onHeightChanged: if (!toEnd.running) Qt.callLater(list.scrollToEnd)
            Component.onCompleted: Qt.callLater(list.scrollToEnd)
        }

        Column {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            PromoBlock { width: parent.width }
            TotalsBlock { width: parent.width }
        }
    }
}
