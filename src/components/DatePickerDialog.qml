pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// Picks one date between `minimumDate` and `maximumDate` with three wheels
// (day, month, year; month names of the interface language). OK finishes
// with the date, Cancel and dismissing with nothing. Shown from C++ through
// a DialogReply, or opened directly (then read `accepted` and `date`).
AppDialog {
    id: dialog
    objectName: "datePickerDialog"

    property DialogReply reply
    property date minimumDate: new Date(1900, 0, 1)
    property date maximumDate: new Date()
    property date selectedDate: new Date()
    property string helpText
    property bool accepted: false
    readonly property string lang: L10n.language
    readonly property int firstYear: minimumDate.getFullYear()
    readonly property date date: new Date(firstYear + years.currentIndex, months.currentIndex,
                                          Math.min(days.currentIndex + 1, daysIn(firstYear + years.currentIndex, months.currentIndex)))

    width: Math.min(parent ? parent.width - 32 : 380, 380)
    title: helpText

    function daysIn(year, month) { return new Date(year, month + 1, 0).getDate() }
    function clamp(d) {
        if (d < minimumDate) return minimumDate
        if (d > maximumDate) return maximumDate
        return d
    }

    Component.onCompleted: {
        const d = clamp(selectedDate)
        years.currentIndex = d.getFullYear() - firstYear
        months.currentIndex = d.getMonth()
        days.currentIndex = d.getDate() - 1
    }

    onClosed: if (reply) reply.finish(accepted ? clamp(date) : undefined)

    contentItem: RowLayout {
        // Day, month and year read in the order of the language; the wheels
        // themselves stay in this order so the keys move the same way.
        spacing: 8
        Tumbler {
            id: days
            objectName: "dayWheel"
            Layout.fillWidth: true
            model: dialog.daysIn(dialog.firstYear + years.currentIndex, months.currentIndex)
            visibleItemCount: 5
            clip: true
            delegate: wheelLabel
        }
        Tumbler {
            id: months
            objectName: "monthWheel"
            Layout.fillWidth: true
            Layout.preferredWidth: 140
            model: 12
            visibleItemCount: 5
            clip: true
            delegate: wheelLabel
        }
        Tumbler {
            id: years
            objectName: "yearWheel"
            Layout.fillWidth: true
            model: dialog.maximumDate.getFullYear() - dialog.firstYear + 1
            visibleItemCount: 5
            clip: true
            delegate: wheelLabel
        }
    }

    Component {
        id: wheelLabel
        Label {
            required property int index
            readonly property Item wheel: Tumbler.tumbler
            text: wheel === months ? Qt.locale(dialog.lang).standaloneMonthName(index, Locale.LongFormat)
                  : wheel === years ? String(dialog.firstYear + index) : String(index + 1)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: Theme.bodyFont
            color: Theme.onSurface
            opacity: 1.0 - Math.abs(Tumbler.displacement) / (Tumbler.tumbler.visibleItemCount / 2)
        }
    }

    footer: DialogButtonBox {
        // Popups sit outside the mirrored window content.
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        background: null
        padding: 16
        FlatButton {
            objectName: "cancelButton"
            text: L10n.tr.text("adultCancel")
            onClicked: dialog.close()
        }
        AccentButton {
            objectName: "okButton"
            text: L10n.tr.text("dateOk")
            onClicked: { dialog.accepted = true; dialog.close() }
        }
    }
}
