import QtQuick
import CustomerDisplay

// A short label on a rounded fill, or a plain price tag when `kind` is "price". The looks
// {kind, fill, style} and the text come apart, so a new price leaves the looks' bindings alone.
Rectangle {
    property var chip: ({})
    property string label
    readonly property bool priceTag: chip.kind === "price"
    radius: 6
    color: priceTag ? "transparent" : chip.fill
    implicitWidth: labelText.implicitWidth + (priceTag ? 0 : 16)
    implicitHeight: labelText.implicitHeight + (priceTag ? 0 : 6)
    width: parent ? Math.min(implicitWidth, parent.width) : implicitWidth
    height: implicitHeight
    ProText {
        id: labelText
        s: chip.style
        text: parent.label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - (parent.priceTag ? 0 : 16))
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
