# The message-name generator on small catalogs: a well-formed one gives one constant per
# message, and each kind of mistake fails the build with its own complaint.
# Usage: cmake -DGENERATOR=nls/msg_names.cmake -DWORK=<empty folder> -P msg_names_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Runs the generator on `text`; sets <out>_rc and <out>_err.
function(generate out text)
  file(WRITE "${WORK}/${out}.msg" "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMSG_SOURCE=${WORK}/${out}.msg
                          -DHEADER=${WORK}/${out}.h -P ${GENERATOR}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(${out}_rc "${rc}" PARENT_SCOPE)
  set(${out}_err "${err}" PARENT_SCOPE)
endfunction()

generate(good "$set 1\n$ a plain comment\n$ name kMsgFirst\n701 RZV2701E: one; with a semicolon\n$ name kMsgSecond\n702 RZV2702I: two %s\n")
if(NOT good_rc EQUAL 0)
  message(FATAL_ERROR "a well-formed catalog was refused: ${good_err}")
endif()
file(READ "${WORK}/good.h" header)
string(FIND "${header}" "constexpr int kMsgFirst = 701;\nconstexpr int kMsgSecond = 702;\n" at)
if(at LESS 0)
  message(FATAL_ERROR "the header lacks the two constants:\n${header}")
endif()

set(cases
  "no name|$set 1\n$ name kMsgFirst\n701 RZV2701E: one\n702 RZV2702I: two\n|every message needs"
  "name without message|$set 1\n$ name kMsgFirst\n$ name kMsgSecond\n702 RZV2702I: two\n|every message needs"
  "name twice|$set 1\n$ name kMsgFirst\n701 RZV2701E: one\n$ name kMsgFirst\n702 RZV2702I: two\n|given twice"
  "number twice|$set 1\n$ name kMsgFirst\n701 RZV2701E: one\n$ name kMsgSecond\n701 RZV2701E: two\n|listed twice"
  "name not an identifier|$set 1\n$ name first\n701 RZV2701E: one\n|every message needs")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 what)
  list(GET parts 1 text)
  list(GET parts 2 complaint)
  generate(bad "${text}")
  if(bad_rc EQUAL 0)
    message(FATAL_ERROR "${what}: the catalog was accepted")
  endif()
  # CMake wraps its error text at a width, so a long path can move a line break into the
  # complaint: compare with the white space run together.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat_err "${bad_err}")
  string(FIND "${flat_err}" "${complaint}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${what}: the complaint lacks '${complaint}':\n${bad_err}")
  endif()
endforeach()
message(STATUS "msg_names: 1 catalog accepted, 5 refused")
