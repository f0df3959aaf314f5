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

# With FIXED_PATH, a program named under the fixtures runs from a copy at
# a path of one length in every checkout: a program on the simulator gets
# its own full path as its command line, and the run-time copies it to the
# start of the heap, so heap addresses in a session would move with the
# length of the checkout's path.  (A link does not do: the debugger
# resolves the directories of the file it is given.)  In the output the
# copy's directory reads as the fixtures' own.
set(fixed_dir "")
if(FIXED_PATH)
  string(MD5 fixed_key "${FIXTURES}|${EXPECT}")
  string(SUBSTRING "${fixed_key}" 0 15 fixed_key)
  set(fixed_dir "/tmp/kvt-e2e-${fixed_key}")
  file(REMOVE_RECURSE "${fixed_dir}")
endif()
function(subst_arg var text)
  if(fixed_dir AND text MATCHES "^@FIXTURES@/(.+)$")
    set(rel "${CMAKE_MATCH_1}")
    if(NOT IS_DIRECTORY "${FIXTURES}/${rel}" AND EXISTS "${FIXTURES}/${rel}")
      get_filename_component(reldir "${fixed_dir}/${rel}" DIRECTORY)
      file(MAKE_DIRECTORY "${reldir}")
      file(COPY_FILE "${FIXTURES}/${rel}" "${fixed_dir}/${rel}")
      set(${var} "${fixed_dir}/${rel}" PARENT_SCOPE)
      return()
    endif()
  endif()
  subst(text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
function(unfix var text)
  if(fixed_dir)
    string(REPLACE "${fixed_dir}" "${FIXTURES}" text "${text}")
  endif()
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

unfix(out "${out}")
unfix(err "${err}")
if(fixed_dir)
  file(REMOVE_RECURSE "${fixed_dir}")
endif()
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
