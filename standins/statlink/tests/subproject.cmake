# Configures a project that takes this one in as a sub-project and builds the
# printer-communication stand-in there: its headers must be found from the
# targets' own folders, not from the top of whatever project is outermost.
#   cmake -DSOURCE=<checkout> -DWORK=<scratch folder> -P subproject.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/outer")
file(WRITE "${WORK}/outer/CMakeLists.txt"
  "cmake_minimum_required(VERSION 3.25)\n"
  "project(Outer LANGUAGES C CXX)\n"
  "add_subdirectory(\"${SOURCE}\" companions)\n")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -G Ninja -S "${WORK}/outer" -B "${WORK}/build"
          -DBUILD_TESTING=OFF -DCOMPANION_BUILD_BENCH=OFF -DCOMPANION_WERROR=ON
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the sub-project does not configure:\n${out}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target statlink
  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "statlink does not build in the sub-project:\n${out}")
endif()
file(GLOB_RECURSE library "${WORK}/build/*/statlink.so")
if(NOT library)
  message(FATAL_ERROR "no statlink.so was built")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "statlink built as part of a sub-project")
