import QtQuick
import Solvane

// Opens the player page over a screen (through SharedPages: the shell makes
// the page) and, once the page has gone, gives the focus to the screen's
// item of the channel that played last. The screen supplies
// `focusChannel(key)`: focus that channel's card or row (focusInView does it
// for a list) and answer whether it has one.
//
//   PlayerOpener { id: opener
//                  focusChannel: key => opener.focusInView(list, ctl.playerChannels().indexOf(key)) }
//   onActivated: opener.open(ctl.playerChannels(), index)
QtObject {
    id: opener

    // function (key: string) -> bool
    property var focusChannel: null
    // The channel the page left on, until the focus has gone to it.
    property string returnKey

    function open(channels, index: int) {
        opener.returnKey = ""
        SharedPages.open(SharedPages.Player, null, { channels: channels, index: index, opener: opener })
    }

    // Called by the player page as it closes.
    function leave(key: string) {
        opener.returnKey = key
    }

    // Focuses the focus frame of row `index` of a ListView or GridView,
    // scrolled into view: the delegate's `focusTarget` when it names one,
    // else the first frame inside it. False when there is no such row.
    function focusInView(view, index: int): bool {
        const list = view as ListView
        const grid = view as GridView
        if (index < 0 || (list ? index >= list.count : !grid || index >= grid.count))
            return false
        if (list) {
            list.positionViewAtIndex(index, ListView.Contain)
            list.forceLayout()
        } else {
            grid.positionViewAtIndex(index, GridView.Contain)
            grid.forceLayout()
        }
        const row = list ? list.itemAtIndex(index) : grid.itemAtIndex(index)
        const target = opener.frameIn(row)
        if (!target)
            return false
        target.forceActiveFocus()
        return true
    }

    function frameIn(item): Item {
        if (!item)
            return null
        if (item.focusTarget !== undefined)
            return item.focusTarget as Item
        if (item.focusItem !== undefined)
            return item.focusItem as Item
        for (let i = 0; i < item.children.length; ++i) {
            const found = opener.frameIn(item.children[i])
            if (found)
                return found
        }
        return null
    }

    // The page stack has settled: the screen shows again.
    property Connections settled: Connections {
        target: PageStack
        function onSettled() {
            if (opener.returnKey.length === 0)
                return
            const key = opener.returnKey
            opener.returnKey = ""
            if (opener.focusChannel)
                opener.focusChannel.call(opener, key)
        }
    }
}
