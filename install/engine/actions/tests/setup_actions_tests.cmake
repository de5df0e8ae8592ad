# Tests of the actions that put files, registry entries, fonts, text and INI
# lines, environment variables, shortcuts, archives and services in place.
target_sources(engineactions_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SetupActionFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_EnvVariableAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_FileAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_IniFileAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_LinesFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_PutBackList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_RegisterFontsAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_RegistryAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_ServiceAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_ShortcutAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_TextFileAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_UnzipAction.cpp
  ${PROJECT_SOURCE_DIR}/install/common/tests/RegistryTestUtil.cpp
)
