import QtQuick
import CustomerDisplay

// A text drawn from a style map of the view models: {text, size, weight, color, letterSpacing,
// lineHeight, tabular}; `strikeout` draws a line through it. Where the text changes more often
// than its style, the map holds only the style and `text` is bound on its own.
//
// Sizes are real (14.4) but fonts load at whole pixel sizes, so the text is laid out at the
// next whole size up and drawn scaled down to the real one, about its left, right or centre as
// it is aligned. Its box is then a little larger than its drawing; `naturalWidth` and
// `naturalHeight` are what is drawn, for layouts that fit around the text. Shrinking to fit goes
// through `fit`, which keeps that correction.
Text {
    property var s: ({})
    readonly property var style: s || ({})
    readonly property real size: style.size !== undefined ? Math.max(1, style.size) : 16
    // Whole sizes stay as they are; the tolerance absorbs a product like 12 × 1.25 landing a
    // hair above 15.
    readonly property int pixelSize: Math.ceil(size - 0.001)
    readonly property real sizeScale: size / pixelSize
    property real fit: 1
    readonly property real naturalWidth: implicitWidth * sizeScale
    readonly property real naturalHeight: implicitHeight * sizeScale
    text: style.text !== undefined ? style.text : ""
    color: style.color !== undefined ? style.color : Theme.ink
    property bool strikeout: false
    // One value, not a binding for each part: a new style then lays the text out once, and
    // the font it takes is never a mix of the old style and the new.
    font: Qt.font({
        family: Theme.fontFamily,
        pixelSize: pixelSize,
        weight: style.weight !== undefined ? style.weight : 400,
        letterSpacing: style.letterSpacing !== undefined ? style.letterSpacing / sizeScale : 0,
        strikeout: strikeout
    })
    lineHeightMode: style.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: style.lineHeight > 0 ? Math.round(size * style.lineHeight) / sizeScale : 1.0
    textFormat: Text.PlainText
    scale: sizeScale * fit
    transformOrigin: horizontalAlignment === Text.AlignRight ? Item.Right
                   : horizontalAlignment === Text.AlignHCenter ? Item.Center : Item.Left
    // A new size is set up on the render thread beside this layout, not in the sync that
    // draws it.
    onFontChanged: RenderFonts.warm(this)
}
