# One program linked by oxl-link and run: LINK links LINK_ARGS ("|"
# separated) into OUTPUT, which must pass the structural checks of CHECK
# and print its private data through PROBE; under each of RUNNERS ("|"
# separated) it must print EXPECT_OUT (when the runner prints at all: QUIET
# runners only give the status) and end with status 0.
foreach(v LINK LINK_ARGS OUTPUT PYTHON CHECK PROBE RUNNERS EXPECT_OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "link_run.cmake needs ${v}")
  endif()
endforeach()
get_filename_component(outdir ${OUTPUT} DIRECTORY)
file(REMOVE_RECURSE ${outdir})
file(MAKE_DIRECTORY ${outdir})
string(REPLACE "|" ";" link_args "${LINK_ARGS}")
execute_process(COMMAND ${LINK} -o ${OUTPUT} ${link_args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 120)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "linking ${OUTPUT} failed (${rc}):\n${out}${err}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} --structure ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} is not sound:\n${out}${err}")
endif()
execute_process(COMMAND ${PROBE} --private ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${OUTPUT} does not read back (${rc}):\n${out}${err}")
endif()
# With EXIDX, the unwind index must be sorted, cover the code from its
# first entry, and have one PT_ARM_EXIDX segment over it.
if(DEFINED EXIDX)
  execute_process(COMMAND ${PYTHON} ${EXIDX} ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OUTPUT}: unwind index:\n${out}${err}")
  endif()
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
