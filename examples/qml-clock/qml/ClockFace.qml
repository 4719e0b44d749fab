import QtQuick

Item {
    id: face
    property date time

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "white"
        border.color: "#1e40af"
        border.width: 6
    }

    Repeater {
        model: 12
        Rectangle {
            required property int index
            width: 4
            height: index % 3 === 0 ? 22 : 12
            color: "#1e3a8a"
            x: face.width / 2 - width / 2
            y: 12
            transform: Rotation {
                origin.x: 2
                origin.y: face.height / 2 - 12
                angle: index * 30
            }
        }
    }

    component Hand: Rectangle {
        property real handAngle
        property real length
        x: face.width / 2 - width / 2
        y: face.height / 2 - length
        height: length
        radius: width / 2
        transform: Rotation {
            origin.x: width / 2
            origin.y: length
            angle: handAngle
        }
    }

    Hand {
        width: 8; length: face.height * 0.25; color: "#1e293b"
        handAngle: (face.time.getHours() % 12 + face.time.getMinutes() / 60) * 30
    }
    Hand {
        width: 5; length: face.height * 0.36; color: "#1e293b"
        handAngle: face.time.getMinutes() * 6
    }
    Hand {
        width: 2; length: face.height * 0.4; color: "#ef4444"
        handAngle: face.time.getSeconds() * 6
    }
}
