import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 360
    height: 420
    visible: true
    title: qsTr("QML Clock")

    property date now: new Date()

    Timer {
        interval: 1000
        running: true
        repeat: true
        onTriggered: window.now = new Date()
    }

    Column {
        anchors.centerIn: parent
        spacing: 16

        ClockFace {
            time: window.now
            width: 280
            height: 280
        }

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 28
            text: Qt.formatTime(window.now, "hh:mm:ss")
        }
    }
}
