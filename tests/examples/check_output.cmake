# Runs an example program and checks that it exits with 0, writes nothing on
# standard error and prints every block of EXPECTED: blocks are separated by
# blank lines, and each must appear as whole consecutive lines of the output.
#   cmake -DEXE=<program> -DEXPECTED=<file> -P check_output.cmake
execute_process(COMMAND ${EXE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${EXE} exited with ${rc}\n${err}\n--- standard output:\n${out}")
endif()
file(READ ${EXPECTED} expected)
string(REPLACE "\n\n" ";" blocks "${expected}")
foreach(block IN LISTS blocks)
  string(REGEX REPLACE "\n+$" "" block "${block}")
  string(FIND "\n${out}" "\n${block}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${EXE} did not print\n${block}\n--- standard output:\n${out}")
  endif()
endforeach()
