# Runs tarvo-cli once and compares what it wrote with expected files, byte
# for byte, like a gpsd regression check.
#
#   -DCLI=<tarvo-cli>  -DEMULATOR=<runner or empty>  -DARGS=<;-list>
#   -DEXPECT_EXIT=<code>  [-DEXPECT_STDOUT=<file>] [-DEXPECT_STDERR_MATCH=<regex>]
#   [-DEXPECT_STDOUT_MATCH=<regex>]
#   [-DLOG=<file written by --log> -DEXPECT_LOG=<file>]
#   [-DSTDIN=<file>]
#   -DWORK=<scratch directory>
file(MAKE_DIRECTORY "${WORK}")
string(REPLACE "|" ";" ARGS "${ARGS}")
set(out "${WORK}/stdout")
set(err "${WORK}/stderr")
set(input_args)
if(STDIN)
  set(input_args INPUT_FILE "${STDIN}")
endif()
if(LOG)
  file(REMOVE "${LOG}")
endif()

execute_process(
  COMMAND ${EMULATOR} "${CLI}" ${ARGS}
  ${input_args}
  OUTPUT_FILE "${out}"
  ERROR_FILE "${err}"
  RESULT_VARIABLE code)

file(READ "${err}" stderr_text)
if(NOT code STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "tarvo-cli ${ARGS}: exit ${code}, expected ${EXPECT_EXIT}\n${stderr_text}")
endif()

function(compare_files actual expected what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${actual}" "${expected}" RESULT_VARIABLE differ)
  if(differ)
    file(READ "${actual}" got HEX)
    file(READ "${expected}" want HEX)
    message(FATAL_ERROR "${what} differs from ${expected}\n got: ${got}\nwant: ${want}")
  endif()
endfunction()

if(EXPECT_STDOUT)
  compare_files("${out}" "${EXPECT_STDOUT}" "standard output")
endif()
if(EXPECT_LOG)
  compare_files("${LOG}" "${EXPECT_LOG}" "log file")
endif()
if(DEFINED EXPECT_STDERR_MATCH AND NOT stderr_text MATCHES "${EXPECT_STDERR_MATCH}")
  message(FATAL_ERROR "standard error does not match '${EXPECT_STDERR_MATCH}':\n${stderr_text}")
endif()
if(DEFINED EXPECT_STDOUT_MATCH)
  file(READ "${out}" stdout_text)
  if(NOT stdout_text MATCHES "${EXPECT_STDOUT_MATCH}")
    message(FATAL_ERROR "standard output does not match '${EXPECT_STDOUT_MATCH}':\n${stdout_text}")
  endif()
endif()
