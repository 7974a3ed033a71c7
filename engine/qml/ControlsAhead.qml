// Read on the QML loader's own thread while the module loads, never made: naming a
// control has the loader read Qt Quick and the chosen style's controls with their
// templates, so that they are ready when the module's first screen asks for them.
import QtQuick
import QtQuick.Controls

Control {}
