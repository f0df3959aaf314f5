# The embedded interpreter: Python 3 through pkg-config's python3-embed, so
# that the build finds the system's Python and not one on PATH.
pkg_check_modules(KVT_PYTHON REQUIRED IMPORTED_TARGET python3-embed)
pkg_get_variable(KVT_PYTHON_PREFIX python3-embed prefix)
target_compile_definitions(kvtlib PRIVATE KVT_PYTHON_PREFIX="${KVT_PYTHON_PREFIX}")

# The interpreter's library, linked into the debugger itself when the
# system has its position-independent static archive (Debian's
# libpythonX.Y-pic.a, beside the plain one).  The shared library costs every
# session its load: hundreds of relocations' worth of copied pages and
# symbol look-ups, although most sessions never start the interpreter.
# Inside the program the archive's code is bound at link time, so that only
# its data's relative relocations are left for the start, and the debugger
# stays a position-independent program.  Its entry points are exported so
# that the interpreter's extension modules (which do not name the library)
# still find them.  A program given the archive by kvt_link_python_statically
# has its KVT_STATIC_PYTHON property set; every other user of kvtlib, and a
# build without the archive, gets the shared library.  The sanitizer and
# fuzzer builds keep the shared library.
set(KVT_PYTHON_ARCHIVE "")
if(NOT KVT_SANITIZE AND NOT KVT_FUZZ)
  file(GLOB KVT_PYTHON_ARCHIVE
    "${KVT_PYTHON_PREFIX}/lib/python${KVT_PYTHON_VERSION}/config-${KVT_PYTHON_VERSION}*/libpython${KVT_PYTHON_VERSION}-pic.a")
  list(SORT KVT_PYTHON_ARCHIVE)
  list(SUBLIST KVT_PYTHON_ARCHIVE 0 1 KVT_PYTHON_ARCHIVE)
endif()
option(KVT_STATIC_PYTHON "Link the debugger with the interpreter's static archive" ON)

add_library(kvt_python_headers INTERFACE)
target_include_directories(kvt_python_headers INTERFACE ${KVT_PYTHON_INCLUDE_DIRS})
target_compile_options(kvt_python_headers INTERFACE ${KVT_PYTHON_CFLAGS_OTHER})
target_link_libraries(kvtlib PUBLIC kvt_python_headers)

if(KVT_STATIC_PYTHON AND KVT_PYTHON_ARCHIVE)
  message(STATUS "kvt links the interpreter's archive ${KVT_PYTHON_ARCHIVE}")
  target_link_libraries(kvtlib PUBLIC
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:KVT_STATIC_PYTHON>>>:PkgConfig::KVT_PYTHON>")
else()
  target_link_libraries(kvtlib PUBLIC PkgConfig::KVT_PYTHON)
endif()

# Gives the program TARGET the interpreter's archive when there is one.
function(kvt_link_python_statically target)
  if(NOT (KVT_STATIC_PYTHON AND KVT_PYTHON_ARCHIVE))
    return()
  endif()
  set_target_properties(${target} PROPERTIES KVT_STATIC_PYTHON ON)
  target_link_libraries(${target} PRIVATE
    -Wl,--whole-archive ${KVT_PYTHON_ARCHIVE} -Wl,--no-whole-archive
    "-Wl,--export-dynamic-symbol=Py*" "-Wl,--export-dynamic-symbol=_Py*"
    ${CMAKE_DL_LIBS} m pthread util)
endfunction()
