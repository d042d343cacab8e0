import QtQuick
import CustomerDisplay

// The welcome page: the logo, "Welcome" and, when there are promotional images, the first one
// in a rounded card.
Rectangle {
    objectName: "welcomePage"
    color: Theme.pageBackground
    readonly property var welcome: ScreenModel.welcome

    DoubleTapFullscreen {}

    Flickable {
        anchors.fill: parent
        anchors.margins: 30
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Column {
            id: column
            width: parent.width
            y: Math.max(0, (parent.height - implicitHeight) / 2)
            spacing: 0

            InteractiveLogo {
                size: welcome.logoSize
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item { width: 1; height: 24 }
            ProText {
                objectName: "welcomeTitle"
                s: welcome.title
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Item { width: 1; height: 26; visible: welcome.showImageCard }
            ProCard {
                objectName: "welcomeImageCard"
                visible: welcome.showImageCard
                anchors.horizontalCenter: parent.horizontalCenter
                width: welcome.cardWidth
                height: 180
                radius: 16
                fill: Theme.panelFill
                Image {
                    id: cardImage
                    anchors.fill: parent
                    anchors.margins: 1
                    asynchronous: true
                    sourceSize: Qt.size(width, height)
                    source: welcome.showImageCard && width > 0 ? welcome.imageSource : ""
                }
                ImageFallback {
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: cardImage.status === Image.Error
                }
            }
        }
    }
}
