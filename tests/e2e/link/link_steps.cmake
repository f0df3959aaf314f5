# Steps shared by the link scripts (run with cmake -P).

# link_needs(SCRIPT VAR...): stop unless every VAR was given.
function(link_needs script)
  foreach(v IN LISTS ARGN)
    if(NOT DEFINED ${v})
      message(FATAL_ERROR "${script} needs ${v}")
    endif()
  endforeach()
endfunction()

# link_fresh_dir(DIR): DIR made anew, empty.
function(link_fresh_dir dir)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
endfunction()

# link_output(OUTPUT ARGS): LINK links ARGS ("|" separated) into OUTPUT,
# silently.
function(link_output output args)
  string(REPLACE "|" ";" args "${args}")
  execute_process(COMMAND ${LINK} -o ${output} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 120)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "linking ${output} failed (${rc}):\n${out}${err}")
  endif()
endfunction()

# link_python_check(WHAT SCRIPT ARG...): PYTHON runs SCRIPT on the ARGs;
# when it fails the case stops, saying WHAT and what the script printed.
function(link_python_check what script)
  execute_process(COMMAND ${PYTHON} ${script} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}:\n${out}${err}")
  endif()
endfunction()

# link_sound(OUTPUT): the structural checks of CHECK pass on OUTPUT.
function(link_sound output)
  link_python_check("${output} is not sound" ${CHECK} --structure ${output})
endfunction()

# link_read_back(OUTPUT VAR): what PROBE --private prints of OUTPUT, in VAR.
function(link_read_back output var)
  execute_process(COMMAND ${PROBE} --private ${output} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${output} does not read back (${rc}):\n${out}${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# link_checked(VAR): OUTPUT linked from LINK_ARGS in a fresh directory,
# sound, and what PROBE prints of it in VAR.
function(link_checked var)
  get_filename_component(dir ${OUTPUT} DIRECTORY)
  link_fresh_dir(${dir})
  link_output(${OUTPUT} "${LINK_ARGS}")
  link_sound(${OUTPUT})
  link_read_back(${OUTPUT} out)
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# link_words(OUTPUT EXPECT): the words EXPECT lists are in OUTPUT (checked
# by WORDS).
function(link_words output expect)
  link_python_check("${output} holds other words" ${WORDS} ${output} ${expect})
endfunction()
