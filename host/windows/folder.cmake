# The Windows folder as shipped (cmake --install): tamrik.exe with the engine layer and the
# URL-launcher plug-in beside it, the module as data\app.so, the tunnel engine xray.exe,
# and the Qt for Windows runtime the folder needs: the DLLs the programs import, the
# platform and TLS plug-ins, the QML modules the screens use, the mingw runtime DLLs.
# Included from the product's Windows build.

# DLLs are runtime files on Windows; their import libraries stay out of the folder.
install(TARGETS tamrik RUNTIME DESTINATION .)
install(TARGETS tamrik_engine url_launcher_plugin
  RUNTIME DESTINATION .
  ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
install(TARGETS app
  RUNTIME DESTINATION data
  ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)

# The tunnel engine xray.exe with wintun.dll and its licence: tunnel-engine/ installs them.

# Qt for Windows: plug-ins and QML modules under the folder, found through qt.conf.
set(qt_root ${QT6_INSTALL_PREFIX})
install(FILES ${qt_root}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt_root}/plugins/tls/qschannelbackend.dll DESTINATION tls)
install(FILES ${qt_root}/plugins/imageformats/qico.dll DESTINATION imageformats)
# Network changes, for the link check after one.
install(FILES ${qt_root}/plugins/networkinformation/qnetworklistmanager.dll
  DESTINATION networkinformation)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt.conf DESTINATION .)
set(qml_skip PATTERN "*.qmltypes" EXCLUDE PATTERN "designer" EXCLUDE PATTERN "tooling" EXCLUDE)
install(DIRECTORY ${qt_root}/qml/QtQml DESTINATION qml ${qml_skip} PATTERN "XmlListModel" EXCLUDE)
install(FILES ${qt_root}/qml/QtQuick/qmldir ${qt_root}/qml/QtQuick/qtquick2plugin.dll
  DESTINATION qml/QtQuick)
foreach(dir Layouts Shapes Templates Window)
  install(DIRECTORY ${qt_root}/qml/QtQuick/${dir} DESTINATION qml/QtQuick ${qml_skip})
endforeach()
# The tray icon with its native menu.
install(DIRECTORY ${qt_root}/qml/Qt/labs/platform DESTINATION qml/Qt/labs ${qml_skip})
# Controls with the Material style and the Basic one it builds on.
install(FILES ${qt_root}/qml/QtQuick/Controls/qmldir
  ${qt_root}/qml/QtQuick/Controls/qtquickcontrols2plugin.dll DESTINATION qml/QtQuick/Controls)
foreach(dir Basic Material impl)
  install(DIRECTORY ${qt_root}/qml/QtQuick/Controls/${dir} DESTINATION qml/QtQuick/Controls
    ${qml_skip})
endforeach()

# Every DLL that the folder's programs, plug-ins and QML modules import, from Qt, the
# libraries built for Windows (QCoro, QtKeychain) and the mingw runtime; the system's own
# DLLs are Windows'.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(gcc_dir ${libgcc} DIRECTORY)
set(dll_dirs ${qt_root}/bin ${gcc_dir} /usr/x86_64-w64-mingw32/lib)
foreach(prefix ${QT_ADDITIONAL_PACKAGES_PREFIX_PATH})
  list(APPEND dll_dirs ${prefix}/bin)
endforeach()
find_program(TAMRIK_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
install(CODE "
  set(TAMRIK_OBJDUMP [[${TAMRIK_OBJDUMP}]])
  set(TAMRIK_DLL_DIRS [[${dll_dirs}]])
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/runtime_dlls.cmake)
