cmake_minimum_required(VERSION 3.25)
# A dynamic link read back: LINK links LIB_ARGS ("|" separated) into
# OUTDIR/libdyn.so when given, then LINK_ARGS (where @LIB@ names that
# library) into OUTPUT; the structural checks of CHECK pass; what DYNCHECK
# prints (dynamic entries, dynamic symbols, dynamic relocations, hash
# lookups) is the golden EXPECT (rewritten when KVT_UPDATE_GOLDEN is set);
# and the words WORDS_EXPECT lists are in OUTPUT (checked by WORDS).  With
# FAIL_ARGS, a link of those that must fail, printing FAIL_EXPECT (with
# @LIB@ for the library and @DYN@ for the directory DYN), and leave no
# output.  With KVT, the debugger opens OUTPUT and what its KVT_COMMANDS
# ("|" separated) print is the golden KVT_EXPECT.
include(${CMAKE_CURRENT_LIST_DIR}/link_steps.cmake)
link_needs(link_dyn.cmake LINK LINK_ARGS OUTPUT PYTHON CHECK DYNCHECK EXPECT WORDS WORDS_EXPECT)
get_filename_component(outdir ${OUTPUT} DIRECTORY)
link_fresh_dir(${outdir})
set(lib ${outdir}/libdyn.so)
if(DEFINED LIB_ARGS)
  link_output(${lib} "${LIB_ARGS}")
endif()
string(REPLACE "@LIB@" "${lib}" link_args "${LINK_ARGS}")
link_output(${OUTPUT} "${link_args}")
link_sound(${OUTPUT})
execute_process(COMMAND ${PYTHON} ${DYNCHECK} ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(DEFINED ENV{KVT_UPDATE_GOLDEN} AND rc EQUAL 0)
  file(WRITE ${EXPECT} "${out}")
endif()
file(READ ${EXPECT} expected)
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "${OUTPUT} reads back as (${rc}):\n${out}${err}\ninstead of:\n${expected}")
endif()
link_words(${OUTPUT} ${WORDS_EXPECT})
if(DEFINED FAIL_ARGS)
  string(REPLACE "@LIB@" "${lib}" fail_args "${FAIL_ARGS}")
  string(REPLACE "|" ";" fail_args "${fail_args}")
  execute_process(COMMAND ${LINK} -o ${outdir}/failed.elf ${fail_args} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 120)
  file(READ ${FAIL_EXPECT} expected)
  string(REPLACE "@LIB@" "${lib}" expected "${expected}")
  string(REPLACE "@DYN@" "${DYN}" expected "${expected}")
  if(rc EQUAL 0 OR NOT err STREQUAL expected OR EXISTS ${outdir}/failed.elf)
    message(FATAL_ERROR "the failing link gave (${rc}):\n${out}${err}\ninstead of:\n${expected}")
  endif()
endif()
if(DEFINED KVT)
  string(REPLACE "|" ";" commands "${KVT_COMMANDS}")
  set(kvt_args --batch)
  foreach(c IN LISTS commands)
    list(APPEND kvt_args -ex "${c}")
  endforeach()
  execute_process(COMMAND ${KVT} ${kvt_args} ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  if(DEFINED ENV{KVT_UPDATE_GOLDEN} AND rc EQUAL 0)
    file(WRITE ${KVT_EXPECT} "${out}${err}")
  endif()
  file(READ ${KVT_EXPECT} expected)
  if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL expected)
    message(FATAL_ERROR "kvt on ${OUTPUT} gave (${rc}):\n${out}${err}\ninstead of:\n${expected}")
  endif()
endif()
