# tarvo_add_test(name [NEEDS_DISPLAY] [TIMEOUT seconds] SOURCES src... [LIBS lib...])
#
# One GoogleTest binary, one ctest entry: under Wine every process start
# costs, so a binary holds all the cases of its area. In the cross build ctest
# runs it through the emulator (scripts/wine-exec). NEEDS_DISPLAY labels the
# test "display", so scripts/test starts an X server before running it.
# TARVO_SOURCE_DIR is the source tree, for tests that read fixture files.
function(tarvo_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NEEDS_DISPLAY" "TIMEOUT" "SOURCES;LIBS")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "tarvo_add_test(${name}): no SOURCES")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  # Shared test helpers are included as "tests/<folder>/<file>.h".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  tarvo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  if(arg_NEEDS_DISPLAY)
    set_tests_properties(${name} PROPERTIES LABELS display)
  endif()
endfunction()

# One run of tarvo-cli as a process (tests/tarvo-cli/run_cli.cmake), its exit
# status, output and log compared with what is expected.
# tarvo_cli_case(name EXIT code ARGS ... [STDOUT file] [STDOUT_MATCH regex] [LOG_EXPECTED file]
#                [STDERR regex] [STDIN file])
function(tarvo_cli_case name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXIT;STDOUT;STDOUT_MATCH;LOG_EXPECTED;STDERR;STDIN" "ARGS")
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name})
  string(REPLACE "@LOG@" "${work}/out.log" args "${arg_ARGS}")
  # add_test splits on ";": pass the list with "|" instead.
  string(REPLACE ";" "|" args "${args}")
  set(defs -DCLI=$<TARGET_FILE:tarvo-cli> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DARGS=${args}"
           -DEXPECT_EXIT=${arg_EXIT} -DWORK=${work})
  if(arg_STDOUT)
    list(APPEND defs -DEXPECT_STDOUT=${arg_STDOUT})
  endif()
  if(arg_LOG_EXPECTED)
    list(APPEND defs -DLOG=${work}/out.log -DEXPECT_LOG=${arg_LOG_EXPECTED})
  endif()
  if(arg_STDERR)
    list(APPEND defs "-DEXPECT_STDERR_MATCH=${arg_STDERR}")
  endif()
  if(arg_STDIN)
    list(APPEND defs -DSTDIN=${arg_STDIN})
  endif()
  if(arg_STDOUT_MATCH)
    list(APPEND defs "-DEXPECT_STDOUT_MATCH=${arg_STDOUT_MATCH}")
  endif()
  add_test(NAME cli_${name} COMMAND ${CMAKE_COMMAND} ${defs} -P ${PROJECT_SOURCE_DIR}/tests/tarvo-cli/run_cli.cmake)
endfunction()
