import QtQuick

// The main screen. For now a plain page on the page background.
Rectangle {
    objectName: "mainScreen"
    color: Theme.pageBackground
}
