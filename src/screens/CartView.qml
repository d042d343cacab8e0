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
    // However large the overridden fonts, the list keeps this share of the room under the
    // header; the promotions and totals get the rest and scroll within it when it is too small.
    readonly property real listMinShare: 0.5

    PortraitSummaryBar {
        id: bar
        visible: !view.landscape
        width: parent.width
        height: visible ? Math.ceil(implicitHeight) : 0
    }

    Item {
        id: area
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: view.landscape ? 38 : 16
        anchors.rightMargin: view.landscape ? 38 : 16
        anchors.topMargin: view.landscape ? 26 : 0
        anchors.bottomMargin: view.landscape ? 20 : 12
        // The height the list and the footer share.
        readonly property real room: Math.max(0, height - header.height - list.anchors.topMargin)

        Item {
            id: header
            objectName: "cartHeader"
            visible: view.landscape
            width: parent.width
            height: visible ? Math.ceil(title.height) + 10 + 2 : 0
            ProText { id: title; s: view.cartHeader.title; anchors.left: parent.left }
            ProText { s: view.cartHeader.items; anchors.right: parent.right; anchors.baseline: title.baseline }
            Rectangle { objectName: "headerRule"; anchors.bottom: parent.bottom; width: parent.width; height: 2; color: Theme.ink }
        }

        ListView {
            id: list
            objectName: "cartList"
            anchors.top: header.bottom
            anchors.topMargin: view.landscape ? 6 : 0
            width: parent.width
            height: area.room - footer.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: ScreenModel.tiles
            // The view glides a highlight after its current item (the first tile) at a fixed
            // speed: on a long cart that is frame after frame for minutes.
            highlightFollowsCurrentItem: false
            // Only the tiles on show are made and kept up to date, so an update of a long cart
            // costs what the customer sees: no tiles kept ready above the view (the list would
            // update four or five more on every change), and no current item, which the list
            // would keep made wherever it is (the first tile, far above the newest line).
            cacheBuffer: 0
            currentIndex: -1
            // Tiles that leave the view, or the whole list when a sale is cleared, are kept for
            // the next rows (see OrderLineTile): the first cart of a sale made its dozen or so
            // tiles anew, 47 ms at the median, and now sets their texts, 14 ms.
            reuseItems: true
            delegate: OrderLineTile {
                // The tile has its height as it is made (see OrderLineTile): with none, the list
                // would make every tile of a long cart to fill its view.
                width: ListView.view.width
            }

            // The list rests at its end, where the newest line is: every rebuild brings it
            // there, and it stays there through every change of its rows, its height and the
            // footer's, until the customer drags it; the next rebuild brings it back.
            property bool followsEnd: true
            // The glide to the end, 0 to 1. Its target is read afresh at every step: with tiles
            // of different heights the list only estimates where its end is until the tiles on
            // the way exist, so a target taken at the start is stale by the time it is reached.
            property real glide: 1
            property real glideFrom: 0

            // Where the list ends: under the newest tile once it exists, else the estimate.
            function endY() {
                const last = count > 0 ? itemAtIndex(count - 1) : null;
                const bottom = last ? last.y + last.height : originY + contentHeight;
                return Math.max(originY, bottom - height);
            }
            // Brings the list to its end; true once it is there (or need not be). On whole
            // pixels: a tile off the pixel grid costs the software renderer a redraw of far more
            // than changed, on every update.
            function restAtEnd() {
                if (!followsEnd || glideAnimation.running || count === 0 || height <= 0)
                    return true;
                if (!itemAtIndex(count - 1)) {
                    refilled = false;
                    positionViewAtEnd();
                    return false;
                }
                const target = Math.round(endY());
                if (Math.abs(contentY - target) < 0.5) {
                    fillView();
                    return true;
                }
                refilled = false;
                contentY = target;
                return false;
            }
            // Put at its end while its tiles are being made (the first long cart after a start),
            // the list now and then came to rest with only the newest tile made and nothing above
            // it, and stayed so until its view moved: a blank list with one line at its foot. A
            // move of a pixel and back makes the tiles in view. Once a rest, so that a list that
            // still did not fill would not draw frame after frame.
            property bool refilled: false
            function fillView() {
                if (refilled || contentY <= originY + 0.5 || itemAt(width / 2, contentY + 0.5))
                    return;
                refilled = true;
                const y = contentY;
                contentY = y - 1;
                contentY = y;
            }
            function glideToEnd() {
                followsEnd = true;
                if (count === 0)
                    return;
                const from = contentY;
                glideAnimation.stop();
                const end = endY();
                // Already at the end: an animation in place would only draw the same frames.
                if (Math.abs(end - from) < 0.5) {
                    restAtEnd();
                    return;
                }
                // From further than a screenful the glide covers only the last one: passing
                // over a long cart would make and drop every tile on the way.
                glideFrom = Math.abs(end - from) > height ? end - Math.sign(end - from) * height : from;
                glide = 0;
                glideAnimation.start();
            }
            onGlideChanged: if (glideAnimation.running) contentY = Math.round(glideFrom + (endY() - glideFrom) * glide)

            NumberAnimation {
                id: glideAnimation
                target: list
                property: "glide"
                from: 0
                to: 1
                duration: 300
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
                onFinished: list.restAtEnd()
            }
            // Tiles are laid out after they are made (their chip rows, their texts), and each
            // change of a tile, the list's height or the footer may move the end again. Every
            // such change draws a frame: check at each frame, and the list comes to rest there.
            Connections {
                target: list.Window.window
                enabled: list.followsEnd && !glideAnimation.running
                function onAfterAnimating() { list.restAtEnd() }
            }
            Connections {
                target: ScreenModel
                function onCartRebuilt() { Qt.callLater(list.glideToEnd) }
            }
            // Only the customer's hand lets go of the end; the list's own return to its bounds
            // after a change of its rows is a movement too.
            onDragStarted: {
                followsEnd = false;
                glideAnimation.stop();
            }
            // At its end as it is made: its tiles are then made with the page, in the background
            // like the rest of it and before it shows (left to the list's first layout, they were
            // made all at once as it showed), and they are the newest lines, not the first ones.
            Component.onCompleted: {
                positionViewAtEnd();
                Qt.callLater(list.glideToEnd);
            }
        }

        // The promotions and the totals. When they need more than their share, they scroll
        // within it and rest at their end, where the grand total is.
        Flickable {
            id: footer
            objectName: "cartFooter"
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.min(Math.ceil(footerColumn.implicitHeight), Math.floor(area.room * (1 - view.listMinShare)))
            contentWidth: width
            contentHeight: Math.ceil(footerColumn.implicitHeight)
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            function restAtEnd() { contentY = Math.max(0, contentHeight - height) }
            onHeightChanged: restAtEnd()
            onContentHeightChanged: restAtEnd()

            Column {
                id: footerColumn
                width: parent.width
                PromoBlock { width: parent.width }
                TotalsBlock { width: parent.width }
            }
        }
    }
}
