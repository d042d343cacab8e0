import QtQuick
import CustomerDisplay

// One promotional picture from the media cache, covering its area: a plain grey fill while it
// loads, the fallback if it cannot be shown.
Rectangle {
    id: page
    property string source
    color: Theme.imageBackdrop
    clip: true

    Image {
        id: picture
        objectName: "adImage"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        // The pages come and go as the carousel turns; holding every decoded page would cost
        // the memory of all of them.
        cache: false
        smooth: true
        sourceSize: Qt.size(Math.ceil(page.width), Math.ceil(page.height))
        source: page.width > 0 && page.height > 0 ? page.source : ""
    }
    ImageFallback {
        anchors.fill: parent
        radius: 0
        visible: picture.status === Image.Error
    }
}
