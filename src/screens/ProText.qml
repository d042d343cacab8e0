import QtQuick
import CustomerDisplay

// A text drawn from a style map of the view models: {text, size, weight, color, letterSpacing,
// lineHeight, tabular}. Where the text changes more often than its style, the map holds only
// the style and `text` is bound on its own.
Text {
    property var s: ({})
    readonly property var style: s || ({})
    text: style.text !== undefined ? style.text : ""
    color: style.color !== undefined ? style.color : Theme.ink
    font.family: Theme.fontFamily
    font.pixelSize: Math.max(1, Math.round(style.size !== undefined ? style.size : 16))
    font.weight: style.weight !== undefined ? style.weight : 400
    font.letterSpacing: style.letterSpacing !== undefined ? style.letterSpacing : 0
    lineHeightMode: style.lineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: style.lineHeight > 0 ? Math.round(style.size * style.lineHeight) : 1.0
    textFormat: Text.PlainText
}
