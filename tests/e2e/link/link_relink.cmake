cmake_minimum_required(VERSION 3.25)
# A relocatable link linked again: LINK links LINK_ARGS ("|" separated)
# into OUTDIR/direct.elf; PART_ARGS with -r into the part; the same link
# with the part (@PART@) in place of its objects, RELINK_ARGS, into
# OUTDIR/relinked.elf.  Both pass the structural checks
# of CHECK, SAME finds their load images equal, and the relinked program
# run by RUNNER prints EXPECT_OUT.
include(${CMAKE_CURRENT_LIST_DIR}/link_steps.cmake)
link_needs(link_relink.cmake LINK LINK_ARGS PART_ARGS RELINK_ARGS OUTDIR PYTHON CHECK SAME RUNNER EXPECT_OUT)
link_fresh_dir(${OUTDIR})
set(part ${OUTDIR}/part.o)
foreach(step "direct.elf:${LINK_ARGS}" "part.o:-r|${PART_ARGS}" "relinked.elf:${RELINK_ARGS}")
  string(FIND "${step}" ":" colon)
  string(SUBSTRING "${step}" 0 ${colon} out)
  math(EXPR colon "${colon} + 1")
  string(SUBSTRING "${step}" ${colon} -1 args)
  string(REPLACE "@PART@" "${part}" args "${args}")
  link_output(${OUTDIR}/${out} "${args}")
  link_sound(${OUTDIR}/${out})
endforeach()
link_python_check("the relinked program is another" ${SAME} ${OUTDIR}/direct.elf ${OUTDIR}/relinked.elf)
execute_process(COMMAND ${RUNNER} ${OUTDIR}/relinked.elf RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e
                TIMEOUT 60)
file(READ ${EXPECT_OUT} expected)
if(NOT rc EQUAL 0 OR NOT o STREQUAL expected)
  message(FATAL_ERROR "the relinked program gave (${rc}):\n${o}${e}\ninstead of:\n${expected}")
endif()
