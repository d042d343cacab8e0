import QtQuick
import CustomerDisplay

// The full-page advertisement: the promotional images over the whole area, with the logo in a
// small badge at the lower right. One picture stands still; several turn as a carousel whose
// page the carousel model chooses.
Rectangle {
    id: adPage
    objectName: "carouselPage"
    color: Theme.pageBackground
    readonly property var sources: ScreenModel.imageSources

    DoubleTapFullscreen {}

    AdImage {
        objectName: "singleAd"
        anchors.fill: parent
        visible: adPage.sources.length === 1
        source: visible ? adPage.sources[0] : ""
    }

    PathView {
        id: pages
        objectName: "carousel"
        anchors.fill: parent
        visible: adPage.sources.length > 1
        model: visible ? adPage.sources : []
        // The page on show and one on each side: the next is decoded before its turn comes.
        pathItemCount: 3
        preferredHighlightBegin: 0.5
        preferredHighlightEnd: 0.5
        highlightRangeMode: PathView.StrictlyEnforceRange
        highlightMoveDuration: 1
        snapMode: PathView.SnapOneItem
        interactive: true
        path: Path {
            startX: -pages.width
            startY: pages.height / 2
            PathLine { x: 2 * pages.width; y: pages.height / 2 }
        }
        delegate: AdImage {
            width: pages.width
            height: pages.height
            source: modelData
        }
        onCurrentIndexChanged: CarouselModel.showIndex(currentIndex)
        Component.onCompleted: {
            currentIndex = CarouselModel.currentIndex
            CarouselModel.setActive(true)
        }
        Component.onDestruction: CarouselModel.setActive(false)

        Connections {
            target: CarouselModel
            function onCurrentIndexChanged() {
                if (pages.currentIndex !== CarouselModel.currentIndex)
                    pages.currentIndex = CarouselModel.currentIndex
            }
        }
        // Passive: sees every press, mouse or touch, without taking it from the drag.
        PointHandler {
            onActiveChanged: CarouselModel.setPressed(active)
        }
    }

    ProCard {
        id: badge
        objectName: "logoBadge"
        visible: ScreenModel.showLogo
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: badgeLogo.implicitWidth + 24
        height: badgeLogo.implicitHeight + 14
        radius: 10
        fill: Theme.logoBadgeFill
        InteractiveLogo {
            id: badgeLogo
            size: 58
            anchors.centerIn: parent
        }
    }
}
