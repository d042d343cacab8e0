pragma Singleton
import QtQuick

// The light theme shared by every view.
QtObject {
    readonly property color seed: "#E8681A"
    readonly property color primary: "#E8681A"
    readonly property color surface: "#FBFAF8"
    readonly property color ink: "#1C1A17"          // on-surface: body text
    readonly property color pageBackground: "#FBFAF8"
    readonly property string fontFamily: "HankenGrotesk"
}
