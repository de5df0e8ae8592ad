# A compiler cache, when there is one: a second build of the same sources (the
# demo after the tests, CI after a session on the same machine, another clone)
# compiles nothing again. Paths below the source folder are hashed relative to
# it, so clones in other folders share the cache.
find_program(COMPANION_CCACHE ccache)
if(COMPANION_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  get_filename_component(_companion_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(_companion_launcher /usr/bin/env CCACHE_BASEDIR=${_companion_root} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros ${COMPANION_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_companion_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_companion_launcher})
endif()
