import QtQuick
import CustomerDisplay

// The main screen: the active mode, the connection banner above it and the dialogs over both.
// Without the view models (a bare engine) it stays a plain page.
Rectangle {
    id: screen
    objectName: "mainScreen"
    color: Theme.pageBackground
    readonly property bool modelReady: ScreenModel !== null

    onWidthChanged: if (modelReady) ScreenModel.setViewport(width, height)
    onHeightChanged: if (modelReady) ScreenModel.setViewport(width, height)

    Loader {
        anchors.fill: parent
        active: screen.modelReady
        sourceComponent: Item {
            Component.onCompleted: ScreenModel.setViewport(screen.width, screen.height)
            Loader {
                anchors.fill: parent
                sourceComponent: {
                    switch (ScreenModel.mode) {
                    case "payment": return paymentComponent
                    case "cart": return cartComponent
                    case "carousel": return carouselComponent
                    }
                    return welcomeComponent
                }
            }
            Component { id: paymentComponent; PaymentPage {} }
            Component { id: cartComponent; CartMode {} }
            Component { id: carouselComponent; CarouselPage {} }
            Component { id: welcomeComponent; WelcomePage {} }

            Loader {
                width: parent.width
                active: ScreenModel.bannerVisible
                sourceComponent: Rectangle {
                    objectName: "connectionBanner"
                    width: parent ? parent.width : 0
                    height: bannerText.implicitHeight + 8
                    color: Theme.red
                    ProText { id: bannerText; s: ScreenModel.bannerText; anchors.centerIn: parent }
                }
            }

            DialogLayer { anchors.fill: parent }
        }
    }
}
