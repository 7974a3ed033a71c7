#pragma once

namespace tamrik {
// Makes the QML modules' C++ types known in a program that links their libraries as plain
// static libraries (the module takes them whole and needs no call); their QML files are
// always linked. Each runs once however often it is called. It also puts in place the
// app's accessible item (accessible_state.h).
void initUiModule();
// Where every QML module lies: a QML engine that loads the screens looks here.
inline constexpr const char* qmlImportPath = "qrc:/qt/qml";
} // namespace tamrik
