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
# SHELLS (optional, comma-separated suite names): suites that run, instead of once, under /bin/sh and
# under /bin/bash (<PREFIX>:<Suite>@sh and @bash), each shell staying the runner's parent, as desktops
# start programs from shell scripts and terminals.
#   cmake -DTEST_EXECUTABLE=<program> -DPREFIX=<name> -DRUNNER=<script> -DLABEL=<label> -DOUTPUT=<file>
#         [-DALONE=<tests>] [-DSHELLS=<suites>] -P discover_suites.cmake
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
string(REPLACE "," ";" shells "${SHELLS}")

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
      set(runs "${test}|")
      if(suite IN_LIST shells)
        # The shell runs the command as a child (not as its last one, which it would run in its place).
        set(runs "${test}@sh|/bin/sh -c [==[\"$@\"; exit $?]==] sh" "${test}@bash|/bin/bash -c [==[\"$@\"; exit $?]==] bash")
      endif()
      foreach(run IN LISTS runs)
        string(FIND "${run}" "|" bar)
        string(SUBSTRING "${run}" 0 ${bar} run_name)
        math(EXPR bar "${bar} + 1")
        string(SUBSTRING "${run}" ${bar} -1 under)
        string(APPEND content
          "add_test([==[${run_name}]==] ${under} ${RUNNER} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter_now}]==])\n"
          "set_tests_properties([==[${run_name}]==] PROPERTIES LABELS ${LABEL} ENVIRONMENT [==[BRIMLOCK_TEST_NAME=${run_name}]==])\n")
      endforeach()
    endforeach()
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
