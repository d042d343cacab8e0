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
            // The cart and the payment pages take turns all day (and many times a second when
            // the point of sale sends fast): each is made the first time it shows and then kept,
            // hidden while another page shows, so a turn between them updates bindings instead
            // of making and dropping hundreds of objects. The carousel (its pictures) and the
            // welcome page are made each time they show.
            //
            // A kept page is made in the background, a few milliseconds at a time between
            // frames and events (see `SlicedIncubation`), and the page it replaces stays on
            // show until it is ready: made at once, the first cart after a start held the UI
            // thread for two to four frames.
            Item {
                id: pages
                objectName: "pages"
                anchors.fill: parent
                readonly property string mode: ScreenModel.mode
                // The page on show: the mode's own once it is made.
                property string shown: ""
                // Whether the mode's page is on show (for tools and tests that wait for it).
                readonly property bool settled: shown === mode
                // Read at each call: a binding on the pages' states may not have caught up with
                // a new mode when its handler runs.
                function settle() {
                    if ((mode !== "cart" || cartPage.status === Loader.Ready)
                            && (mode !== "payment" || paymentPage.status === Loader.Ready))
                        shown = mode;
                }
                onModeChanged: settle()
                Component.onCompleted: settle()

                component KeptPage: Loader {
                    required property string mode
                    readonly property bool current: pages.shown === mode
                    // Hidden by its opacity rather than made invisible, so that its items go on
                    // laying out as they change: the cart list, made invisible, made its tiles
                    // again when the cart came back after a payment (about five for each sale,
                    // and the p95 of that update near 25 ms instead of about 12).
                    property bool hiddenByOpacity: false
                    anchors.fill: parent
                    active: false
                    asynchronous: true
                    visible: current || hiddenByOpacity
                    opacity: current ? 1 : 0
                    enabled: current
                    readonly property bool wanted: pages.mode === mode
                    onWantedChanged: if (wanted) active = true
                    Component.onCompleted: if (wanted) active = true
                    onStatusChanged: pages.settle()
                }
                KeptPage { id: cartPage; mode: "cart"; sourceComponent: cartComponent; hiddenByOpacity: true }
                KeptPage { id: paymentPage; mode: "payment"; sourceComponent: paymentComponent }
                Loader {
                    anchors.fill: parent
                    active: pages.shown === "carousel"
                    sourceComponent: carouselComponent
                }
                Loader {
                    anchors.fill: parent
                    active: pages.shown === "welcome"
                    sourceComponent: welcomeComponent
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
