import QtQuick

// A short label on a rounded fill, or a plain price tag when `kind` is "price".
Rectangle {
    property var chip: ({})
    readonly property bool priceTag: chip.kind === "price"
    radius: 6
    color: priceTag ? "transparent" : chip.fill
    implicitWidth: label.implicitWidth + (priceTag ? 0 : 16)
    implicitHeight: label.implicitHeight + (priceTag ? 0 : 6)
    width: parent ? Math.min(implicitWidth, parent.width) : implicitWidth
    height: implicitHeight
    ProText {
        id: label
        s: chip.label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - (parent.priceTag ? 0 : 16))
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
