import QtQuick
import CustomerDisplay

// The full-page advertisement: the promotional images over the whole area, with the logo in a
// small badge at the lower right.
Rectangle {
    objectName: "carouselPage"
    color: Theme.pageBackground

    DoubleTapFullscreen {}

    Rectangle {
        anchors.fill: parent
        color: Theme.imageBackdrop
        Image {
            id: adImage
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            source: ScreenModel.images.length > 0 ? ScreenModel.images[0] : ""
        }
        ImageFallback {
            anchors.fill: parent
            radius: 0
            visible: adImage.status === Image.Error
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
