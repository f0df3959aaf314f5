# LINK links LINK_ARGS ("|" separated) into OUTPUT, whose words must be those
# EXPECT lists (checked by WORDS); with RUNNER, the program must end with
# status 0 under it.
include(${CMAKE_CURRENT_LIST_DIR}/link_steps.cmake)
link_needs(link_words.cmake LINK LINK_ARGS OUTPUT PYTHON WORDS EXPECT)
get_filename_component(outdir ${OUTPUT} DIRECTORY)
link_fresh_dir(${outdir})
link_output(${OUTPUT} "${LINK_ARGS}")
link_words(${OUTPUT} ${EXPECT})
if(DEFINED RUNNER AND RUNNER)
  execute_process(COMMAND ${RUNNER} ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OUTPUT} under ${RUNNER} ended with ${rc}:\n${out}${err}")
  endif()
endif()
