import QtQuick
import CustomerDisplay
import QtQuick.Window

// The application window. It starts hidden; the window controller shows it when ready.
Window {
    id: root
    objectName: "mainWindow"
    title: "Customer Display"
    color: Theme.pageBackground
    visible: false
    width: 1280
    height: 800

    MainScreen {
        anchors.fill: parent
    }
}
