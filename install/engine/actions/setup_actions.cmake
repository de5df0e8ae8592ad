# The actions that put files, registry entries, fonts, text and INI lines,
# environment variables, shortcuts, archives and services in place.
target_sources(engineactions PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EnvVariableAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniFileAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinesAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegisterFontsAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFileAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnzipAction.cpp
)
