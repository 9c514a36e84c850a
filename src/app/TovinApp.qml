import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Solvane

// The root of the user interface: one dark theme, the user's language and
// its direction, and a page stack whose first page is the navigation shell.
Item {
    id: app

    // Right-to-left languages mirror every layout below (anchors, rows,
    // lists); screens that must stay left-to-right switch it off locally.
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true

    ApplicationDirection {
        rightToLeft: L10n.rtl
    }

    GamepadInput {}

    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    readonly property alias pages: stack

    Binding {
        target: app.Window.window
        when: app.Window.window !== null
        property: "title"
        // The same in every language, but taken from the texts like any other.
        value: L10n.tr.text("appTitle")
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    // Arrow keys that the focused control leaves unused (a tool button, the
    // up and down keys in a text field) move the focus by the layout too.
    Keys.onPressed: event => {
        const direction = SpatialNavigation.directionOfKey(event.key)
        const window = app.Window.window
        if (direction >= 0 && window && window.activeFocusItem)
            event.accepted = SpatialNavigation.move(window.activeFocusItem, direction)
    }

    // Whatever takes the focus (arrows, Tab, a closing dialog) is scrolled
    // into sight inside its lists.
    Connections {
        target: app.Window.window
        function onActiveFocusItemChanged() { SpatialNavigation.ensureVisible(app.Window.window.activeFocusItem) }
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        focus: true
        initialItem: RootShell {}
        onBusyChanged: {
            if (!busy) {
                PageStack.settle()
                app.focusOpenedPage()
            }
        }
    }

    // A page pushed over the shell that took no focus of its own hands it to
    // its first control: the shell's item that had it is no longer shown.
    function focusOpenedPage() {
        const page = stack.currentItem
        const window = app.Window.window
        if (!page || stack.depth < 2 || !window)
            return
        for (let p = window.activeFocusItem; p; p = p.parent) {
            if (p === page)
                return
        }
        const entry = SpatialNavigation.entryOf(page)
        if (entry)
            entry.forceActiveFocus()
        else
            page.forceActiveFocus()
    }

    Component.onCompleted: stack.forceActiveFocus()

    // Recording runs inside the program: closing the window while a job
    // records asks first.
    property bool closeConfirmed: false
    Connections {
        target: app.Window.window
        function onClosing(close) {
            if (!app.closeConfirmed && RecordingActions.closingStopsRecording()) {
                close.accepted = false
                Dialogs.open(closeQuestion)
            }
        }
    }
    AppDialog {
        id: closeQuestion
        objectName: "closeQuestion"
        Text {
            width: closeQuestion.availableWidth
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: L10n.tr.text("recordingCloseQuestion")
            font: Theme.bodyFont
            color: Theme.onSurface
        }
        footer: DialogButtonBox {
            LayoutMirroring.enabled: L10n.rtl
            LayoutMirroring.childrenInherit: true
            background: null
            padding: 16
            FlatButton {
                objectName: "keepOpenButton"
                text: L10n.tr.text("recordingsCancel")
                onClicked: closeQuestion.close()
            }
            AccentButton {
                objectName: "closeAnywayButton"
                text: L10n.tr.text("recordingCloseConfirm")
                onClicked: {
                    closeQuestion.close()
                    app.closeConfirmed = true
                    app.Window.window.close()
                }
            }
        }
    }

    Connections {
        target: PageStack
        function onPushRequested(page, properties) { stack.push(page, properties) }
        function onPopRequested() {
            if (stack.depth > 1)
                stack.pop()
        }
    }
}
