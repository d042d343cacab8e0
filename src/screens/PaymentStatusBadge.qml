import QtQuick

// The round status badge with its glow and white symbol, baked into one picture in C++.
Item {
    id: root
    objectName: "paymentStatusBadge"
    property var badge: ({})
    width: root.badge.diameter || 96
    height: width
    Image {
        x: -(root.badge.margin || 0)
        y: -(root.badge.margin || 0)
        source: root.badge.source || ""
        smooth: false
    }
}
