import QtQuick
import CustomerDisplay

// Shown in place of a promotional image that failed: the flavour logo on the light fill.
Rectangle {
    color: Theme.panelFill
    radius: 16
    Image {
        id: logo
        anchors.fill: parent
        anchors.margins: 32
        fillMode: Image.PreserveAspectFit
        source: ScreenModel.fallbackLogoSource
    }
    // The broken-picture sign when even the logo asset is missing.
    Rectangle {
        visible: logo.status === Image.Error
        anchors.centerIn: parent
        width: 40; height: 32; radius: 4
        color: "transparent"
        border.width: 3
        border.color: Theme.figure
    }
}
