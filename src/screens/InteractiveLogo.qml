import QtQuick
import CustomerDisplay

// The logo box, `size` wide and half as high. A tap counts towards hiding it, a long press opens
// the device information; while hidden it takes no space and reacts to nothing.
Item {
    id: logo
    property real size: 280
    objectName: "interactiveLogo"
    visible: ScreenModel.showLogo
    implicitWidth: visible ? size : 0
    implicitHeight: visible ? size * 0.5 : 0

    Image {
        id: image
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
        mipmap: true
        source: status === Image.Error ? ScreenModel.fallbackLogoSource : ScreenModel.logoSource
    }
    // Shown while a shop logo loads.
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(24, logo.height)
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 3
        border.color: Theme.primary
        visible: image.status === Image.Loading
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: image.status === Image.Loading }
        Rectangle { width: 6; height: 6; color: Theme.pageBackground; anchors.top: parent.top; anchors.horizontalCenter: parent.horizontalCenter }
    }
    TapHandler {
        longPressThreshold: 0.5
        onTapped: ScreenModel.handleLogoTap()
        onLongPressed: ScreenModel.openIpDialog()
    }
}
