import QtQuick
import Solvane

// The featured channel: its logo faded at the end side under a gradient,
// "On now" with the programme when the guide knows it, the name, "Watch" and
// the favourite heart.
Rectangle {
    id: hero

    property string name
    property string logo
    property string programme
    property bool favorite: false
    property bool wide: true
    signal watch()
    signal toggleFavorite()

    readonly property alias watchButton: watchButton
    readonly property alias heartButton: heartButton
    // The arrows enter the card at Watch, from above and below alike.
    readonly property bool spatialScope: true
    readonly property Item spatialEntry: watchButton.focusItem

    height: wide ? 300 : 220
    radius: 16
    color: Theme.cardColor
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: name

    ChannelLogo {
        id: picture
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: hero.wide ? 420 : 240
        opacity: 0.55
        name: hero.name
        logo: hero.logo
        radius: hero.radius
        fontSize: 72
    }

    // From the card colour at the start side to nearly transparent at the end.
    Rectangle {
        anchors.fill: parent
        radius: hero.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: L10n.rtl ? Qt.rgba(0.086, 0.086, 0.114, 0.1) : Theme.cardColor }
            GradientStop { position: 0.45; color: Qt.rgba(0.086, 0.086, 0.114, 0.85) }
            GradientStop { position: 1.0; color: L10n.rtl ? Theme.cardColor : Qt.rgba(0.086, 0.086, 0.114, 0.1) }
        }
    }

    Column {
        anchors.left: parent.left
        anchors.leftMargin: hero.wide ? 32 : 20
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width * (hero.wide ? 0.6 : 0.75)
        spacing: 10

        // Anchored, so they stand at the start side in right-to-left too.
        Rectangle {
            objectName: "onNowBadge"
            anchors.left: parent.left
            visible: hero.programme.length > 0
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 6
            radius: 4
            color: "#E5484D"
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: L10n.tr.text("homeOnNow")
                color: "white"
                font: Theme.labelSmallFont
            }
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: hero.name
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: hero.wide ? 36 : 26
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            visible: hero.programme.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: hero.programme
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font: Theme.bodyFont
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        Row {
            anchors.left: parent.left
            spacing: 12
            topPadding: 6

            TvFocusable {
                id: watchButton
                objectName: "watchButton"
                width: watchRow.implicitWidth + 40
                height: 44
                radius: 22
                accessibleName: L10n.tr.text("homeWatch")
                tapAction: () => hero.watch()

                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: Theme.primary
                    Row {
                        id: watchRow
                        anchors.centerIn: parent
                        spacing: 8
                        SvgIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "play"
                            size: 22
                            color: Theme.onPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.tr.text("homeWatch")
                            color: Theme.onPrimary
                            font: Theme.labelFont
                        }
                    }
                }
            }

            IconButton {
                id: heartButton
                objectName: "heroHeart"
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                radius: 22
                icon: hero.favorite ? "heart" : "heart_outline"
                color: hero.favorite ? Theme.primary : Theme.onSurface
                toolTip: L10n.tr.text(hero.favorite ? "homeRemoveFavorite" : "homeAddFavorite")
                onClicked: hero.toggleFavorite()
            }
        }
    }
}
