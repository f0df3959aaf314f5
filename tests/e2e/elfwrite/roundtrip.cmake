# One round trip: COPY copies INPUT to OUTPUT, the copy must read back as the
# input does (oxl-copy --compare) and pass the structural checks of
# rt/elfcheck.py.  With RUN set, the copy runs under RUN (a program, with
# the arguments in RUN_ARGS, separated by "|") and must print what the
# input prints, with the same status.
foreach(v COPY INPUT OUTPUT PYTHON CHECK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "roundtrip.cmake needs ${v}")
  endif()
endforeach()
get_filename_component(outdir ${OUTPUT} DIRECTORY)
file(REMOVE_RECURSE ${outdir})
file(MAKE_DIRECTORY ${outdir})
string(REPLACE "|" ";" copy_args "${COPY_ARGS}")

execute_process(COMMAND ${COPY} ${copy_args} ${INPUT} ${OUTPUT} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "copying ${INPUT} failed (${rc}):\n${err}")
endif()
if(NOT COPY_ARGS)
  execute_process(COMMAND ${COPY} --compare ${INPUT} ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the copy of ${INPUT} differs:\n${out}${err}")
  endif()
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} --structure ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the copy of ${INPUT} is not sound:\n${out}${err}")
endif()

if(RUN)
  string(REPLACE "|" ";" run_args "${RUN_ARGS}")
  execute_process(COMMAND ${RUN} ${INPUT} ${run_args} RESULT_VARIABLE rc_in OUTPUT_VARIABLE out_in
                  ERROR_VARIABLE err_in TIMEOUT 60)
  execute_process(COMMAND ${RUN} ${OUTPUT} ${run_args} RESULT_VARIABLE rc_out OUTPUT_VARIABLE out_out
                  ERROR_VARIABLE err_out TIMEOUT 60)
  if(NOT rc_in STREQUAL rc_out OR NOT out_in STREQUAL out_out OR NOT err_in STREQUAL err_out)
    message(FATAL_ERROR "the copy runs differently under ${RUN}:\n"
            "input (${rc_in}):\n${out_in}${err_in}\ncopy (${rc_out}):\n${out_out}${err_out}")
  endif()
  if(out_in STREQUAL "")
    message(FATAL_ERROR "${INPUT} printed nothing under ${RUN}")
  endif()
endif()
