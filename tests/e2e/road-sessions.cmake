# Session helpers shared by the road directories.  DIR names both the
# fixtures' subdirectory holding the programs and the tests' prefix.

# The environment of every session on the simulator: nothing of the
# caller's, a terminal of a fixed size.
set(road_env -i HOME=@TMP@ TERM=dumb COLUMNS=80 LINES=24 LC_ALL=C)

# road_session(DIR NAME ELF COMMANDS...): a batch session on the
# simulator, the program loaded first; its output must equal golden/NAME.
function(road_session dir name elf)
  kvt_e2e_test(${dir}.${name} PROGRAM kvt ARGS --batch -nx @FIXTURES@/${dir}/${elf}.elf
    -ex "target sim" -ex "load" ${ARGN}
    ENV ${road_env}
    EXPECT ${CMAKE_CURRENT_SOURCE_DIR}/golden/${name} FIXED_PATH)
endfunction()

# road_session_remote(DIR NAME ELF COMMANDS...): the same through
# qemu-arm's stub (skipped without qemu-arm).  Where qemu-arm puts the
# stack depends on its version: stack addresses are compared as one word.
function(road_session_remote dir name elf)
  add_test(NAME ${dir}.${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/remote/qemu-case.sh
    golden $<TARGET_FILE:kvt> ${CMAKE_CURRENT_SOURCE_DIR}/golden/${name} ${dir}/${elf}.elf
    --batch -nx ${dir}/${elf}.elf -ex "target remote :@PORT@" ${ARGN}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/fixtures)
  set_tests_properties(${dir}.${name} PROPERTIES LABELS e2e TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "QEMU_CASE_MASK=s/0x40[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]/@STACK@/g")
endfunction()

# road_sessions(DIR PROG COMMANDS [SIM variant...] [REMOTE variant...]
#               [FIRST command...]): the road COMMANDS (a variable's name)
# on the simulator as DIR.PROG-VARIANT for each SIM variant, and through
# qemu-arm's stub as DIR.remote-PROG-VARIANT for each REMOTE variant, each
# on golden/ of its own name and on DIR/PROG-VARIANT.elf.  The stub starts
# the program itself, so there "run" reads "continue"; FIRST comes before
# the road there (e.g. watchpoints in software: the user-mode stub has none).
function(road_sessions dir prog commands)
  cmake_parse_arguments(A "" "" "SIM;REMOTE;FIRST" ${ARGN})
  foreach(v IN LISTS A_SIM)
    road_session(${dir} ${prog}-${v} ${prog}-${v} ${${commands}})
  endforeach()
  list(TRANSFORM ${commands} REPLACE "^run$" "continue" OUTPUT_VARIABLE remote)
  foreach(v IN LISTS A_REMOTE)
    road_session_remote(${dir} remote-${prog}-${v} ${prog}-${v} ${A_FIRST} ${remote})
  endforeach()
endfunction()

# road_session_file(DIR FILE): the sessions written in FILE, a table of
# blocks.  A block is one or more header lines and the commands they
# share, one a line, indented; lines starting with # are comments.
# Headers:
#   session NAME ELF     road_session(DIR NAME ELF commands)
#   remote NAME ELF      road_session_remote(DIR NAME ELF commands)
#   road PROG [SIM variant...] [REMOTE variant...] [FIRST command]
#                        road_sessions(DIR PROG commands ...)
#   list VAR             the commands (as -ex arguments) in the caller's VAR
function(road_session_file dir file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines)
  # A last header ends the last block.
  list(APPEND lines "end")
  set(headers "")
  set(block "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^ +(.*)$")
      list(APPEND block -ex "${CMAKE_MATCH_1}")
      continue()
    endif()
    if(block)
      foreach(header IN LISTS headers)
        if(header MATCHES "^(session|remote) ([^ ]+) ([^ ]+)$")
          if(CMAKE_MATCH_1 STREQUAL "session")
            road_session(${dir} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${block})
          else()
            road_session_remote(${dir} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${block})
          endif()
        elseif(header MATCHES "^road ([^ ]+) (.*)$")
          set(prog ${CMAKE_MATCH_1})
          set(variants "${CMAKE_MATCH_2}")
          set(first "")
          if(variants MATCHES "^(.*) FIRST (.*)$")
            set(variants "${CMAKE_MATCH_1}")
            set(first FIRST -ex "${CMAKE_MATCH_2}")
          endif()
          separate_arguments(variants)
          road_sessions(${dir} ${prog} block ${variants} ${first})
        elseif(header MATCHES "^list ([^ ]+)$")
          set(${CMAKE_MATCH_1} ${block} PARENT_SCOPE)
        else()
          message(FATAL_ERROR "${file}: not a session header: ${header}")
        endif()
      endforeach()
      set(headers "")
      set(block "")
    elseif(headers AND line STREQUAL "end")
      message(FATAL_ERROR "${file}: no commands after: ${headers}")
    endif()
    list(APPEND headers "${line}")
  endforeach()
endfunction()
