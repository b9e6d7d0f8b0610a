# Run after a test program is built (cmake -P): lists its tests and writes one CTest test per test
# suite, which runs that suite's tests in one process (through RUNNER when given: a GUI suite gets a
# private Xvfb for the whole suite). One process per suite instead of per test keeps what a process
# start costs (a display server, the toolkit, the sanitizers' start-up) from dominating the run;
# the suites are written so that their tests do not depend on running alone.
#
# A test is named <PREFIX>:<suite> (two programs can have a suite of the same name); the runner gets
# the name as BRIMLOCK_TEST_NAME, to file each run's log and ending under it (tests/run-test).
#   cmake -DTEST_EXECUTABLE=<program> -DPREFIX=<name> -DRUNNER=<script> -DLABEL=<label> -DOUTPUT=<file>
#         -P discover_suites.cmake
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}): ${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # A suite's line is not indented and ends with its dot ("Suite." or "Prefix/Suite/0.  # TypeParam = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(test "${PREFIX}:${suite}")
    string(APPEND content
      "add_test([==[${test}]==] ${RUNNER} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES LABELS ${LABEL} ENVIRONMENT [==[BRIMLOCK_TEST_NAME=${test}]==])\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
