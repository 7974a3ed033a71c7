// The root view: the app's one light theme, the home controller and its home screen, the
// only screen it makes. The secondary screens the home controller asks for are pushed
// onto this stack from the page map, each with its controller. `homeState` hands in a
// controller made elsewhere; without one the root makes its own.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tamrik 1.0

Page {
    id: root
    property HomeState homeState: null

    Material.theme: Material.Light
    Material.accent: "#23854F"
    Material.primary: "#23854F"
    Material.foreground: "#1B2430"
    Material.background: "#F4F6F5"
    background: Rectangle { color: "#F4F6F5" }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
    }

    Component {
        id: ownHome
        HomeState {}
    }

    Component.onCompleted: {
        if (!homeState)
            homeState = ownHome.createObject(root)
        stack.push("qrc:/tamrik/home/Home.qml", { home: homeState }, StackView.Immediate)
    }

    function openPage(name) {
        const url = PageMap.url(name)
        // A page without its controller would show nothing useful.
        const state = url !== "" ? PageMap.create(name, homeState) : null
        if (state)
            stack.push(url, { state: state })
    }

    Connections {
        target: root.homeState
        function onOpenPage(page) { root.openPage(page) }
    }
}
