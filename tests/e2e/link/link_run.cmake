# One program linked by oxl-link and run: LINK links LINK_ARGS ("|"
# separated) into OUTPUT, which must pass the structural checks of CHECK
# and print its private data through PROBE; under each of RUNNERS ("|"
# separated) it must print EXPECT_OUT (when the runner prints at all: QUIET
# runners only give the status) and end with status 0.
include(${CMAKE_CURRENT_LIST_DIR}/link_steps.cmake)
link_needs(link_run.cmake LINK LINK_ARGS OUTPUT PYTHON CHECK PROBE RUNNERS EXPECT_OUT)
link_checked(out)
# With EXIDX, the unwind index must be sorted, cover the code from its
# first entry, and have one PT_ARM_EXIDX segment over it.
if(DEFINED EXIDX)
  link_python_check("${OUTPUT}: unwind index" ${EXIDX} ${OUTPUT})
endif()
# With STUBS, the stub symbols (local functions named __X_from_arm,
# __X_from_thumb or __X_veneer) are listed as "address type name" and
# compared with that file.
if(DEFINED STUBS)
  execute_process(COMMAND ${SYMS} ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "[0-9a-f]+ l     F [^\n]*(_from_arm|_from_thumb|_veneer)" lines "${out}")
  set(got "")
  foreach(l IN LISTS lines)
    string(REGEX REPLACE "^([0-9a-f]+) l     F [a-z] [^ ]+ +type=([0-9]+) (.*)$" "\\1 \\2 \\3" l "${l}")
    string(APPEND got "${l}\n")
  endforeach()
  file(READ ${STUBS} want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${OUTPUT} has the stubs:\n${got}instead of:\n${want}")
  endif()
endif()
file(READ ${EXPECT_OUT} expected)
string(REPLACE "|" ";" runners "${RUNNERS}")
foreach(runner IN LISTS runners)
  execute_process(COMMAND ${runner} ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OUTPUT} under ${runner} ended with ${rc}:\n${out}${err}")
  endif()
  if(NOT runner STREQUAL "${QUIET}" AND NOT out STREQUAL expected)
    message(FATAL_ERROR "${OUTPUT} under ${runner} printed:\n${out}${err}\ninstead of:\n${expected}")
  endif()
endforeach()
