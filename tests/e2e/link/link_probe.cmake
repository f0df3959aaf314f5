# A shared object linked by oxl-link and read back: LINK links LINK_ARGS
# ("|" separated) into OUTPUT, the structural checks of CHECK pass, and
# what PROBE --private prints (the output's path as @OUT@) is the golden
# EXPECT (rewritten when KVT_UPDATE_GOLDEN is set).  With DYNCHECK, its
# lookups find every dynamic symbol through the output's hash sections.
include(${CMAKE_CURRENT_LIST_DIR}/link_steps.cmake)
link_needs(link_probe.cmake LINK LINK_ARGS OUTPUT PYTHON CHECK PROBE EXPECT)
link_checked(out)
if(DEFINED DYNCHECK)
  link_python_check("${OUTPUT}: its hash sections do not find its symbols" ${DYNCHECK} ${OUTPUT})
endif()
string(REPLACE "${OUTPUT}" "@OUT@" out "${out}")
if(DEFINED ENV{KVT_UPDATE_GOLDEN})
  file(WRITE ${EXPECT} "${out}")
endif()
file(READ ${EXPECT} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${OUTPUT} reads back as:\n${out}\ninstead of:\n${expected}")
endif()
