# The home controller: start-up, the tunnel poll, the connect button, the account record,
# the account actions, and what the welcome and home screens show.
add_library(tamrik_home STATIC
  ${CMAKE_CURRENT_LIST_DIR}/home_state.h ${CMAKE_CURRENT_LIST_DIR}/home_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_view.h ${CMAKE_CURRENT_LIST_DIR}/home_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_texts.h
  ${CMAKE_CURRENT_LIST_DIR}/home_qml.h ${CMAKE_CURRENT_LIST_DIR}/home_qml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home.qrc)
target_include_directories(tamrik_home PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_compile_definitions(tamrik_home PRIVATE
  TAMRIK_BUILD_NUMBER=${TAMRIK_BUILD_NUMBER} TAMRIK_SIMPLEX_URL="${TAMRIK_SIMPLEX_URL}")
target_link_libraries(tamrik_home PUBLIC tamrik_base tamrik_toasts Qt6::Gui Qt6::Qml QCoro6::Core
  nlohmann_json::nlohmann_json)
foreach(lib tamrik_core tamrik_api tamrik_device tamrik_update tamrik_platform)
  if(TARGET ${lib})
    target_link_libraries(tamrik_home PUBLIC ${lib})
  endif()
endforeach()
# The real service, device identity and update download, once all three are in the build.
if(TARGET tamrik_api AND TARGET tamrik_device AND TARGET tamrik_update)
  target_sources(tamrik_home PRIVATE ${CMAKE_CURRENT_LIST_DIR}/home_backend.cpp)
endif()
# The secondary screens' controllers, handed to the screens by the page factory. The
# module takes both libraries whole, so tamrik_pages is not linked here.
if(TARGET tamrik_pages)
  target_sources(tamrik_home PRIVATE ${CMAKE_CURRENT_LIST_DIR}/page_factory.h ${CMAKE_CURRENT_LIST_DIR}/page_factory.cpp)
  target_link_libraries(tamrik_home PUBLIC Qt6::Qml)
endif()
