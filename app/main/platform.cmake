# The module's platform services: the preferences store (with the credential store for
# the sign-in), the application-support folder and the service registration.
find_package(Qt6Keychain REQUIRED)

add_library(tamrik_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/preferences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_store.cpp)
target_include_directories(tamrik_platform PUBLIC ${CMAKE_SOURCE_DIR}/app)
target_compile_definitions(tamrik_platform PRIVATE TAMRIK_PRODUCT="${TAMRIK_PRODUCT}")
target_link_libraries(tamrik_platform PUBLIC tamrik_base Qt6::Core QCoro6::Core
  PRIVATE Qt6Keychain::Qt6Keychain)
target_sources(tamrik_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/platform_services.cpp)
