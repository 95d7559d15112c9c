# Writes the list of exported functions and the linker version script.
# Exported functions are those the public header declares with MVR_API; a
# declaration keeps MVR_API and the function name on one line. EXTRA, when it
# exists, lists further exported names one per line (the Java entry point).
file(STRINGS ${HEADER} lines REGEX "^[ \t]*MVR_API ")
set(names)
foreach(line ${lines})
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(" m "${line}")
  if(m)
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
if(EXISTS ${EXTRA})
  file(STRINGS ${EXTRA} extra REGEX "^[A-Za-z_]")
  list(APPEND names ${extra})
endif()
list(REMOVE_DUPLICATES names)
list(SORT names)
string(REPLACE ";" "\n" listing "${names}")
file(WRITE ${EXPORTS}.tmp "${listing}\n")
string(REPLACE ";" ";\n    " globals "${names}")
file(WRITE ${MAP}.tmp "{\n  global:\n    ${globals};\n  local: *;\n};\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${EXPORTS}.tmp ${EXPORTS})
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MAP}.tmp ${MAP})
