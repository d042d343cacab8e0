import QtQuick
import CustomerDisplay

// The cart mode: in landscape the checkout summary panel (38 %) beside the cart view (62 %); in
// portrait the cart view alone, carrying its own summary bar.
Rectangle {
    objectName: "cartMode"
    color: Theme.pageBackground
    readonly property var layout: ScreenModel.cartLayout

    DoubleTapFullscreen {}

    CheckoutSummaryPanel {
        id: panel
        visible: layout.showSummaryPanel
        x: 0
        width: layout.showSummaryPanel ? Math.round(parent.width * layout.summaryPanelShare) : 0
        height: parent.height
    }
    CartView {
        x: panel.width
        width: parent.width - panel.width
        height: parent.height
        landscape: layout.landscape
    }
}
