# Runs one end-to-end case; see kvt_e2e_test in cmake/Harness.cmake.  The
# comparison is a function so that backslashes in the output stay as they are.
cmake_minimum_required(VERSION 3.25)

function(subst var text)
  string(REPLACE "@FIXTURES@" "${FIXTURES}" text "${text}")
  string(REPLACE "@BIN@" "${BIN}" text "${text}")
  string(REPLACE "@TMP@" "${TMP}" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# A load reports its rate in bits when it took under a millisecond and per
# second otherwise: how long it took depends on the machine, so the rate is
# compared as one word.
function(untime var text)
  string(REGEX REPLACE "Transfer rate: [0-9]+ (bits in <1 sec|bits/sec|bytes/sec|KB/sec)"
    "Transfer rate: @RATE@" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${TMP}")
file(MAKE_DIRECTORY "${TMP}")

# Programs on the simulator get their own path as their command line, and
# the run-time copies it to the start of the heap: every heap address in a
# session would move with the length of the checkout's path.  Arguments
# name the fixtures through a link whose path has the same length in every
# checkout; in the output the link reads as the fixtures' own path again.
string(MD5 fixtures_key "${FIXTURES}")
string(SUBSTRING "${fixtures_key}" 0 12 fixtures_key)
set(FIXTURES_LINK "/tmp/kvt-fixtures-${fixtures_key}")
if(NOT IS_SYMLINK "${FIXTURES_LINK}")
  file(CREATE_LINK "${FIXTURES}" "${FIXTURES_LINK}" RESULT link_result SYMBOLIC)
endif()
function(subst_arg var text)
  if(IS_SYMLINK "${FIXTURES_LINK}")
    string(REPLACE "@FIXTURES@" "${FIXTURES_LINK}" text "${text}")
  endif()
  subst(text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
function(unlink var text)
  string(REPLACE "${FIXTURES_LINK}" "${FIXTURES}" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

string(ASCII 31 sep)
string(REPLACE "${sep}" ";" args "${ARGS}")
set(argv)
foreach(a IN LISTS args)
  subst_arg(a "${a}")
  list(APPEND argv "${a}")
endforeach()

set(envcmd)
if(ENVS)
  string(REPLACE "${sep}" ";" envs "${ENVS}")
  set(envcmd ${CMAKE_COMMAND} -E env)
  foreach(e IN LISTS envs)
    # "-i" first: start from an empty environment (outputs that list it).
    if(e STREQUAL "-i")
      set(envcmd env -i)
      continue()
    endif()
    subst(e "${e}")
    list(APPEND envcmd "${e}")
  endforeach()
endif()

set(input)
if(STDIN)
  subst(STDIN "${STDIN}")
  set(input INPUT_FILE "${STDIN}")
else()
  set(input INPUT_FILE /dev/null)
endif()

execute_process(
  COMMAND ${envcmd} ${PROGRAM} ${argv}
  WORKING_DIRECTORY "${WORKDIR}"
  ${input}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)

# Host addresses (of the debugger's own records) differ from run to run;
# target addresses of this system have at most eight hex digits.
if(MASK_HOST)
  string(REGEX REPLACE "0x[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]+"
    "@HOST@" out "${out}")
  string(REGEX REPLACE "0x[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]+"
    "@HOST@" err "${err}")
endif()

unlink(out "${out}")
unlink(err "${err}")
untime(out "${out}")
untime(err "${err}")

if(DEFINED ENV{KVT_UPDATE_GOLDEN} AND "$ENV{KVT_UPDATE_GOLDEN}" STREQUAL "1")
  file(WRITE "${EXPECT}.out" "${out}")
  if(err STREQUAL "")
    file(REMOVE "${EXPECT}.err")
  else()
    file(WRITE "${EXPECT}.err" "${err}")
  endif()
  if(status STREQUAL "0")
    file(REMOVE "${EXPECT}.status")
  else()
    file(WRITE "${EXPECT}.status" "${status}\n")
  endif()
  return()
endif()

set(failed FALSE)
function(compare what actual file)
  if(EXISTS "${file}")
    file(READ "${file}" expected)
    subst(expected "${expected}")
    untime(expected "${expected}")
  else()
    set(expected "")
  endif()
  if(NOT "${actual}" STREQUAL "${expected}")
    message("---- ${what} differs; expected:\n${expected}\n---- actual:\n${actual}\n----")
    set(failed TRUE)
  endif()
  set(failed ${failed} PARENT_SCOPE)
endfunction()

compare("standard output" "${out}" "${EXPECT}.out")
compare("standard error" "${err}" "${EXPECT}.err")
set(want_status 0)
if(EXISTS "${EXPECT}.status")
  file(READ "${EXPECT}.status" want_status)
  string(STRIP "${want_status}" want_status)
endif()
if(NOT "${status}" STREQUAL "${want_status}")
  message("---- exit status ${status}, expected ${want_status}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "case failed: ${PROGRAM} ${argv}")
endif()
