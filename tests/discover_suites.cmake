# Run after a test program is built (cmake -P): lists its tests and writes one CTest test per test
# suite, which runs that suite's tests in one process (through RUNNER when given: a GUI suite gets a
# private Xvfb for the whole suite). One process per suite instead of per test keeps what a process
# start costs (a display server, the toolkit, the sanitizers' start-up) from dominating the run;
# the suites are written so that their tests do not depend on running alone.
#
# A test is named <PREFIX>:<suite> (two programs can have a suite of the same name); the runner gets
# the name as BRIMLOCK_TEST_NAME, to file each run's log and ending under it (tests/run-test).
# ALONE (optional, comma-separated "Suite.Test" names): tests that get a CTest test of their own,
# <PREFIX>:<Suite>.<Test>, and are left out of their suite's, so that a stage can run such a test
# without the rest of its suite (tools/test.sh on a small machine).
#   cmake -DTEST_EXECUTABLE=<program> -DPREFIX=<name> -DRUNNER=<script> -DLABEL=<label> -DOUTPUT=<file>
#         [-DALONE=<tests>] -P discover_suites.cmake
cmake_policy(SET CMP0057 NEW)
# Every test carries the label of the stage that runs it (tools/test.sh selects by it).
if(NOT LABEL MATCHES "^(core|gui)$")
  message(FATAL_ERROR "discover_suites.cmake: LABEL is \"${LABEL}\"; core or gui: a test without it runs in no stage")
endif()
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}): ${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" alone "${ALONE}")

# The tests of this program that run alone.
set(suite "")
set(present "")
foreach(line IN LISTS lines)
  # A suite's line is not indented and ends with its dot ("Suite." or "Prefix/Suite/0.  # TypeParam = ...");
  # a test's is indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)")
    if("${suite}.${CMAKE_MATCH_1}" IN_LIST alone)
      list(APPEND present "${suite}.${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(filter "${suite}.*")
    set(own "")
    foreach(single IN LISTS present)
      string(FIND "${single}" "." dot)
      string(SUBSTRING "${single}" 0 ${dot} single_suite)
      if(single_suite STREQUAL suite)
        list(APPEND own "${single}")
      endif()
    endforeach()
    if(own)
      list(JOIN own ":" excluded)
      set(filter "${filter}-${excluded}")
    endif()
    foreach(entry IN ITEMS "${suite}|${filter}" ${own})
      if(entry MATCHES "^(.*)[|](.*)$")
        set(test "${PREFIX}:${CMAKE_MATCH_1}")
        set(filter_now "${CMAKE_MATCH_2}")
      else()
        set(test "${PREFIX}:${entry}")
        set(filter_now "${entry}")
      endif()
      string(APPEND content
        "add_test([==[${test}]==] ${RUNNER} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter_now}]==])\n"
        "set_tests_properties([==[${test}]==] PROPERTIES LABELS ${LABEL} ENVIRONMENT [==[BRIMLOCK_TEST_NAME=${test}]==])\n")
    endforeach()
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
