// The secondary screens, each a typed component, pushed onto the root's stack with the
// controller the page map builds for it from the home controller; none without its
// controller (the devices screen before the account record came), which would show
// nothing useful. The root makes it when Home first asks for a screen, so that these
// screens are not read before the first frame.
import QtQuick
import QtQuick.Controls
import Tamrik.Home
import Tamrik.Main
import Tamrik.Pages

QtObject {
    id: opener
    required property StackView stack
    required property HomeState home

    // page: HomeState.Devices, Support or Log.
    function open(page) {
        switch (page) {
        case HomeState.Devices:
            push(devicesPage, PageMap.devices(home))
            break
        case HomeState.Support:
            push(chatPage, PageMap.support(home))
            break
        case HomeState.Log:
            push(logPage, PageMap.log(home))
            break
        }
    }
    function push(page, controller) {
        if (controller)
            stack.push(page, { controller: controller })
    }

    readonly property Component devicesPage: Component {
        DevicesPage {}
    }
    readonly property Component chatPage: Component {
        ChatPage {}
    }
    readonly property Component logPage: Component {
        LogPage {}
    }
}
