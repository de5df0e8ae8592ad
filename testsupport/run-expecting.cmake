# Runs a test program and checks how it ended: exit code 0 and output that
# matches EXPECT. UNSET names environment variables taken away first, SET
# gives NAME=VALUE pairs (both ";"-separated lists).
#   cmake -DPROGRAM=... [-DARGS=a;b] [-DUNSET=DISPLAY] [-DSET=A=1] -DEXPECT=regex -P run-expecting.cmake
foreach(name IN LISTS UNSET)
  unset(ENV{${name}})
endforeach()
foreach(pair IN LISTS SET)
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${pair}" ${at} -1 value)
  set(ENV{${name}} "${value}")
endforeach()
execute_process(COMMAND "${PROGRAM}" ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ended with ${rc}, not 0")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the output does not show: ${EXPECT}")
endif()
