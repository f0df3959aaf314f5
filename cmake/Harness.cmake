# Test, fuzz and benchmark helpers shared by every directory of the tree.

include_guard(GLOBAL)

# kvt_unit_test(NAME SOURCES src... [LIBS lib...] [WHOLE_SKIP patterns])
# A GoogleTest executable; each TEST becomes its own CTest entry labelled
# "unit", and the whole program, run as one process from the build
# directory, one more entry NAME.whole labelled "unit-whole": the tests
# share the process there, so each must set up and clear its own state.
# WHOLE_SKIP (a GoogleTest filter, "A.*:*B*") leaves long tests that need
# nothing of the others out of the whole run; they still run alone.  The
# program's main (tests/unit/unit_main.cc) runs the tests from
# tests/fixtures wherever it is started.
function(kvt_unit_test name)
  cmake_parse_arguments(A "" "WHOLE_SKIP" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
  endif()
  if(NOT TARGET kvt_unit_main)
    add_library(kvt_unit_main STATIC ${PROJECT_SOURCE_DIR}/tests/unit/unit_main.cc)
    target_compile_definitions(kvt_unit_main PRIVATE
      KVT_UNIT_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    target_link_libraries(kvt_unit_main PUBLIC GTest::gtest GTest::gmock)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} kvt_unit_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
  include(GoogleTest)
  file(MAKE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/fixtures)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS unit
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/fixtures)
  set(skip)
  if(A_WHOLE_SKIP)
    set(skip --gtest_filter=-${A_WHOLE_SKIP})
  endif()
  add_test(NAME ${name}.whole COMMAND ${name} ${skip} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  set_tests_properties(${name}.whole PROPERTIES LABELS unit-whole)
endfunction()

# kvt_e2e_test(NAME PROGRAM target-or-path [ARGS a...] [STDIN file] [EXPECT prefix]
#              [ENV VAR=value...] [WORKDIR dir] [MASK_HOST] [FIXED_PATH])
# Runs a real program and compares its standard output, standard error and exit
# status with the files PREFIX.out, PREFIX.err and PREFIX.status (each optional:
# a missing .err means "must be empty", a missing .status means 0).  PREFIX
# defaults to the test name in the calling directory.  With KVT_UPDATE_GOLDEN=1
# in the environment the expected files are written instead.  In arguments and
# expected texts @FIXTURES@ stands for tests/fixtures, @BIN@ for the program
# directory and @TMP@ for a scratch directory made fresh for the test.  With
# MASK_HOST, hex numbers of nine digits or more (host addresses) read @HOST@.
# With FIXED_PATH, a file named as "@FIXTURES@/..." runs from a copy whose
# path has the same length in every checkout (see run_case.cmake).
# Arguments cannot contain a semicolon (CMake splits lists there): put such a
# command in a script file.
function(kvt_e2e_test name)
  cmake_parse_arguments(A "MASK_HOST;FIXED_PATH" "PROGRAM;STDIN;EXPECT;WORKDIR" "ARGS;ENV" ${ARGN})
  if(NOT A_EXPECT)
    set(A_EXPECT ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endif()
  if(NOT A_WORKDIR)
    set(A_WORKDIR ${PROJECT_SOURCE_DIR}/tests/fixtures)
  endif()
  if(TARGET ${A_PROGRAM})
    set(prog $<TARGET_FILE:${A_PROGRAM}>)
  else()
    set(prog ${A_PROGRAM})
  endif()
  string(ASCII 31 sep)
  string(REPLACE ";" "${sep}" args "${A_ARGS}")
  string(REPLACE ";" "${sep}" envs "${A_ENV}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=${prog}
      "-DARGS=${args}"
      "-DENVS=${envs}"
      -DSTDIN=${A_STDIN}
      -DEXPECT=${A_EXPECT}
      -DWORKDIR=${A_WORKDIR}
      -DMASK_HOST=${A_MASK_HOST}
      -DFIXED_PATH=${A_FIXED_PATH}
      -DFIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures
      -DBIN=${PROJECT_BINARY_DIR}/bin
      -DTMP=${PROJECT_BINARY_DIR}/tests/tmp/${name}
      -P ${PROJECT_SOURCE_DIR}/tests/e2e/run_case.cmake)
  set_tests_properties(${name} PROPERTIES LABELS e2e)
endfunction()

# The environment of a debugging session under test: a fresh home, a dumb
# terminal of a fixed size and the C locale.
set(KVT_SESSION_ENV HOME=@TMP@ TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C)

# kvt_session_case(PREFIX NAME ARGS a... [CLEAN] [ENV VAR=value...]
#                  [STDIN file] [WORKDIR dir] [MASK_HOST] [FIXED_PATH])
# kvt with ARGS as the test PREFIX.NAME, against golden/NAME of the calling
# directory, in KVT_SESSION_ENV and ENV; with CLEAN, nothing else of the
# caller's environment.
function(kvt_session_case prefix name)
  cmake_parse_arguments(A "CLEAN;MASK_HOST;FIXED_PATH" "STDIN;WORKDIR" "ARGS;ENV" ${ARGN})
  set(env ${KVT_SESSION_ENV} ${A_ENV})
  if(A_CLEAN)
    list(PREPEND env -i)
  endif()
  set(extra)
  foreach(flag MASK_HOST FIXED_PATH)
    if(A_${flag})
      list(APPEND extra ${flag})
    endif()
  endforeach()
  foreach(opt STDIN WORKDIR)
    if(A_${opt})
      list(APPEND extra ${opt} ${A_${opt}})
    endif()
  endforeach()
  kvt_e2e_test(${prefix}.${name} PROGRAM kvt ARGS ${A_ARGS} ENV ${env}
    EXPECT ${CMAKE_CURRENT_SOURCE_DIR}/golden/${name} ${extra})
endfunction()

# kvt_script_case(PREFIX NAME SCRIPT file [ERRORS file] [BEFORE a...]
#                 [ARGS a...] [MASK_HOST])
# A batch session (kvt_session_case): BEFORE, SCRIPT (a file of the calling
# directory), then each line of ERRORS as its own -ex, since an error ends
# a script, then ARGS.
function(kvt_script_case prefix name)
  cmake_parse_arguments(A "MASK_HOST" "SCRIPT;ERRORS" "BEFORE;ARGS" ${ARGN})
  set(args --batch -nx ${A_BEFORE} -x ${CMAKE_CURRENT_SOURCE_DIR}/${A_SCRIPT})
  if(A_ERRORS)
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${A_ERRORS} lines)
    foreach(line IN LISTS lines)
      list(APPEND args -ex "${line}")
    endforeach()
  endif()
  set(mask)
  if(A_MASK_HOST)
    set(mask MASK_HOST)
  endif()
  kvt_session_case(${prefix} ${name} ${mask} ARGS ${args} ${A_ARGS})
endfunction()

# kvt_fuzzer(NAME SOURCES src... [LIBS lib...] [CORPUS dir] [RUNS n] [REPLAY_ROUNDS n])
# A fuzz target exporting LLVMFuzzerTestOneInput.  Under the fuzz preset it is a
# real libFuzzer binary and "fuzz-smoke.NAME" runs the seeds plus a bounded
# number of mutations (RUNS); in other builds it links a small driver that
# replays the seeds and a fixed set of deterministic mutations of them
# (REPLAY_ROUNDS per seed, 200 by default), so every build exercises it.
# With FIXTURES set, the program finds the committed fixtures through
# KVT_FIXTURES, the fixture directory's absolute path.
function(kvt_name_fixtures name fixtures)
  if(fixtures)
    target_compile_definitions(${name} PRIVATE KVT_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  endif()
endfunction()

function(kvt_fuzzer name)
  cmake_parse_arguments(A "FIXTURES" "CORPUS;RUNS;REPLAY_ROUNDS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  if(NOT A_REPLAY_ROUNDS)
    set(A_REPLAY_ROUNDS 200)
  endif()
  if(NOT A_CORPUS)
    set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(KVT_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    if(NOT KVT_TESTS)
      return()
    endif()
    add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cc)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  kvt_name_fixtures(${name} ${A_FIXTURES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz/bin)
  add_dependencies(fuzzers ${name})
  if(KVT_FUZZ)
    set(work ${PROJECT_BINARY_DIR}/fuzz/work/${name})
    # A fixed seed makes the smoke run the same mutations each time, so a
    # finding shows again on the next run; longer campaigns pick their own.
    # The per-input limit is wall-clock time: it is generous, so that an
    # input a loaded machine slows down still passes, while a hang still
    # fails well within the test's own limit (the mutations stop after a
    # minute, the last input gets a minute more).
    add_test(NAME fuzz-smoke.${name}
      COMMAND sh -c "rm -rf '${work}' && mkdir -p '${work}' && cp -r '${A_CORPUS}'/. '${work}'/ 2>/dev/null; exec '$<TARGET_FILE:${name}>' -seed=1 -runs=${A_RUNS} -max_total_time=60 -rss_limit_mb=2048 -timeout=60 '${work}'")
  else()
    add_test(NAME fuzz-smoke.${name} COMMAND ${name} -rounds=${A_REPLAY_ROUNDS} ${A_CORPUS})
  endif()
  set_tests_properties(fuzz-smoke.${name} PROPERTIES LABELS fuzz-smoke)
endfunction()

# kvt_benchmark(NAME [FIXTURES] SOURCES src... [LIBS lib...])
# A Google Benchmark executable; bench/run builds the release preset and runs
# every one of them.
function(kvt_benchmark name)
  cmake_parse_arguments(A "FIXTURES" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KVT_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  kvt_name_fixtures(${name} ${A_FIXTURES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench/bin)
endfunction()

# Adds every subdirectory of the calling directory that has a CMakeLists.txt.
function(kvt_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
