import QtQuick
import CustomerDisplay

// A short label on a rounded fill, or a plain price tag when `kind` is "price". The looks
// {kind, fill, style} and the text come apart, so a new price leaves the looks' bindings alone.
Rectangle {
    property var chip: ({})
    property string label
    readonly property bool priceTag: chip.kind === "price"
    readonly property real padding: priceTag ? 0 : 8
    radius: 6
    // A chip whose looks have not arrived yet (see OrderLineTile) has no fill for that moment.
    color: priceTag || chip.fill === undefined ? "transparent" : chip.fill
    // Whole pixels: the row places its labels on the pixel grid.
    implicitWidth: Math.ceil(labelText.naturalWidth) + 2 * padding
    implicitHeight: Math.ceil(labelText.naturalHeight) + (priceTag ? 0 : 6)
    width: parent ? Math.min(implicitWidth, parent.width) : implicitWidth
    height: implicitHeight
    ProText {
        id: labelText
        s: chip.style
        text: parent.label
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        // The room is in drawn pixels; the text is laid out larger and drawn scaled down.
        width: Math.min(implicitWidth, (parent.width - 2 * parent.padding) / sizeScale)
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
