import QtQuick
import CustomerDisplay

// Toggles full screen on a double tap anywhere, without taking taps from the views inside.
TapHandler {
    gesturePolicy: TapHandler.DragThreshold
    onDoubleTapped: ScreenModel.toggleFullscreen()
}
