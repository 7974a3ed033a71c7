# The application module: one shared library, data/app.so in the build folder, loaded by
# the engine layer. It carries every app library that this build has.
add_library(app SHARED
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.qrc)
target_link_libraries(app PRIVATE tamrik_platform Qt6::Gui Qt6::Qml Qt6::Quick)
foreach(lib tamrik_core tamrik_api tamrik_device tamrik_update)
  if(TARGET ${lib})
    target_link_libraries(app PRIVATE ${lib})
  endif()
endforeach()
# The libraries with screens are taken whole: their resources (QML files in .qrc) and
# QML type registrations are static initialisers that nothing else refers to.
foreach(lib tamrik_home tamrik_ui tamrik_pages)
  if(TARGET ${lib})
    target_link_libraries(app PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endif()
endforeach()
set_target_properties(app PROPERTIES
  PREFIX "" SUFFIX ".so" OUTPUT_NAME app
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/data)
