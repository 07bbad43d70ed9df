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
