// The app's colours, one place for every screen: import "qrc:/tamrik/ui" and use
// Colors.green, Colors.text, ... (the name Palette is taken by a built-in type).
pragma Singleton
import QtQuick

QtObject {
    readonly property color green: "#23854F"      // brand: seed, outlined labels, "protected"
    readonly property color background: "#F4F6F5" // screen and top bar
    readonly property color card: "#FFFFFF"       // cards, the other party's bubbles, fields
    readonly property color text: "#1B2430"       // main text
    readonly property color secondary: "#6B7684"  // hints, explanations, empty states
    readonly property color note: "#E8F3EC"       // Note background
    readonly property color ownBubble: "#DCF1E3"  // the user's own chat bubbles
    readonly property color red: "#C0392B"        // errors, blocked, destructive actions
    readonly property color amber: "#D08A1E"      // waiting, warnings, few days left
    readonly property color focus: "#23854F"      // the keyboard focus ring
    // Selected text: white on deep green, plain on white, the bubbles, the notes and the
    // screen background alike.
    readonly property color selection: "#1D6E42"
    readonly property color selectedText: "#FFFFFF"
}
