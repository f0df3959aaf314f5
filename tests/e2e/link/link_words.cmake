# LINK links LINK_ARGS ("|" separated) into OUTPUT, whose words must be those
# EXPECT lists (checked by WORDS); with RUNNER, the program must end with
# status 0 under it.
foreach(v LINK LINK_ARGS OUTPUT PYTHON WORDS EXPECT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "link_words.cmake needs ${v}")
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
execute_process(COMMAND ${PYTHON} ${WORDS} ${OUTPUT} ${EXPECT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} holds other words:\n${out}${err}")
endif()
if(DEFINED RUNNER AND RUNNER)
  execute_process(COMMAND ${RUNNER} ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OUTPUT} under ${RUNNER} ended with ${rc}:\n${out}${err}")
  endif()
endif()
