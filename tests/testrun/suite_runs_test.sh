#!/usr/bin/env bash
# Checks the test run's own counting (tools/suite_runs.sh, with the runner tests/run-test and the
# suites as tests/discover_suites.cmake registers them) on suites made to misbehave
# (tests/testrun/fake_suites.cpp), most of them on their first run only, as a race would: each alone
# must fail its stage, named (there is no second run to pass): an assertion, a crash, a kill, a hang,
# a sanitizer report, a bad end after the results, an exit status 1 whose results name no failed
# test, an assertion in a suite's set-up (counted as skipped by GoogleTest), a disabled test, a stage
# that selects no test, a runner killed by CTest's own time-out. A stage of a passing and a skipped
# test passes and names the skipped one with its reason.
# A test that carries no stage label (or both) fails the run, named.
# Then the build's own checks, on a copy of the source tree: the configuration of the sanitizer stage
# of a 2-core machine (sanitizer_plan) compiles every library it builds, pages/ included, with the
# sanitizers, and runs LauncherRows and the whole program under the leak check (EndToEnd); the
# configuration refuses a file that defines tests where no test program compiles it (however the test
# is written) and a CTest test without a stage label; and the layer check refuses an include up a
# layer in each of its forms.
# CTest runs it as the suite testrun:TestRun (tests/CMakeLists.txt), through the same runner, so it is
# counted with the other tests: with GTEST_OUTPUT set, it writes its one test's result there as
# GoogleTest would.
#   bash tests/testrun/suite_runs_test.sh <the fake_suites program>
set -uo pipefail
results=${GTEST_OUTPUT:-}
results=${results#xml:}
[ "$results" = "${GTEST_OUTPUT:-}" ] && results=""
unset GTEST_OUTPUT
program=$(realpath "$1")
cd "$(dirname "$0")/../.."
[ -x "$program" ] || { echo "suite_runs_test: $program is not built"; exit 1; }
work=$(mktemp -d /tmp/brimlock-suite-runs.XXXXXX)
trap 'rm -rf "$work"' EXIT
problems=0

# stage <name> <runner's time-out> <CTest's margin above it> <suites regex> [variable=value]: a CTest
# folder of the fake suites and one counted run of it (with that variable in the environment); its
# closing lines and exit status go to <name>.out.
stage() {
  local name=$1 limit=$2 margin=$3 regex=$4 dir=$work/$1
  [ -n "${5:-}" ] && export "${5?}"
  mkdir -p "$dir/state"
  cmake -DTEST_EXECUTABLE="$program" -DPREFIX=fake -DRUNNER="$PWD/tests/run-test" -DLABEL=core \
    -DOUTPUT="$dir/suites.cmake" -P tests/discover_suites.cmake || return
  echo "include([==[$dir/suites.cmake]==])" >"$dir/CTestTestfile.cmake"
  (
    export FAKE_SUITES_STATE=$dir/state
    jobs=2 logs=$dir/logs ctest_timeout_margin=$margin
    mkdir -p "$logs"
    source tools/suite_runs.sh
    run_tests "$name" "$dir" "" "$limit" -R "$regex" >/dev/null
    print_summary
    echo "status $failed"
  ) >"$work/$name.out" 2>&1
}

# expect <stage> <extended regex>: a closing line of the stage matches it.
expect() {
  if ! grep -qE -- "$2" "$work/$1.out"; then
    echo "suite_runs_test: $1: no line matches: $2"
    problems=$((problems + 1))
  fi
}

# reject <stage> <extended regex>: no closing line of the stage matches it.
reject() {
  if grep -qE -- "$2" "$work/$1.out"; then
    echo "suite_runs_test: $1: a line matches: $2"
    problems=$((problems + 1))
  fi
}

# The named log of a broken run holds what the run printed.
log_holds() {
  local log
  log=$(sed -nE "s/^  $1 $2: .*; log (.*)$/\1/p" "$work/$1.out")
  if [ -z "$log" ] || ! grep -q -- "$3" "$log"; then
    echo "suite_runs_test: $1: the log named for $2 (${log:-none}) does not hold: $3"
    problems=$((problems + 1))
  fi
}

# Each case in a stage of its own, the stages side by side. A suite that hangs is ended after 3 s;
# the others have time enough to start on a loaded machine under the sanitizers.
stage once 120 60 '^fake:(Passes|FailsOnce)$' &
stage always 120 60 '^fake:FailsAlways$' &
stage crash 120 60 '^fake:CrashesOnce$' &
stage kill 120 60 '^fake:KilledOnce$' &
stage hang 3 60 '^fake:HangsOnce$' &
stage report 120 60 '^fake:ReportsOnce$' &
stage badend 120 60 '^fake:EndsBadlyOnce$' &
stage exitone 120 60 '^fake:ExitsWithOneOnce$' &
stage setup 120 60 '^fake:SetUpFailsOnce$' &
stage disabled 120 60 '^fake:HasADisabledTest$' &
stage empty 120 60 '^fake:NoSuchSuite$' &
stage environment 120 60 '^fake:Passes$' FAKE_SUITES_FAIL_ENVIRONMENT=1 &
stage backstop 20 -15 '^fake:HangsOnce$' &
stage clean 120 60 '^fake:(Passes|Skips)$' &
wait

# Tests that carry no stage label, or both, beside suites that carry theirs.
labels=$work/labels
mkdir -p "$labels"
cmake -DTEST_EXECUTABLE="$program" -DPREFIX=fake -DRUNNER="$PWD/tests/run-test" -DLABEL=gui \
  -DOUTPUT="$labels/suites.cmake" -P tests/discover_suites.cmake
cat >"$labels/CTestTestfile.cmake" <<CTEST
include([==[$labels/suites.cmake]==])
add_test(fake:Unlabelled "$program" --gtest_filter=Passes.*)
add_test(fake:OtherLabel "$program" --gtest_filter=Passes.*)
set_tests_properties(fake:OtherLabel PROPERTIES LABELS slow)
add_test(fake:BothLabels "$program" --gtest_filter=Passes.*)
set_tests_properties(fake:BothLabels PROPERTIES LABELS "core;gui")
CTEST
(
  jobs=2 logs=$labels
  source tools/suite_runs.sh
  check_stage_labels tests-release "$labels"
  print_summary
  echo "status $failed"
) >"$work/labels.out" 2>&1
# And discover_suites registers no suite without one.
cmake -DTEST_EXECUTABLE="$program" -DPREFIX=fake -DRUNNER="$PWD/tests/run-test" -DLABEL= \
  -DOUTPUT="$labels/unlabelled.cmake" -P tests/discover_suites.cmake >>"$work/labels.out" 2>&1 &&
  echo "discover_suites took a suite without a label" >>"$work/labels.out"

# An assertion that fails on the first run only fails the run: there is no second.
expect once '^summary: once 1 passed 1 failed \(FAILED\)$'
expect once '^  once FailsOnce\.AnAssertionOnTheFirstRun$'
expect once '^total: 1 passed, 1 failed, 0 broken runs, 0 disabled, 0 skipped$'
reject once '^broken|run again'
expect always '^  always FailsAlways\.AnAssertionOnEveryRun$'
reject always 'fake:FailsAlways:'

# A broken run, named with its cause and log, whatever its results say. (Built with
# AddressSanitizer, the program reports its SEGV itself.)
expect crash '^summary: crash 0 passed 0 failed 1 broken \(FAILED\)$'
expect crash '^  crash fake:CrashesOnce: (signal 11 \(SEGV\)|sanitizer report \(AddressSanitizer: SEGV\)); log /.*/fake:CrashesOnce\.1\.log$'
log_holds crash fake:CrashesOnce '\[ RUN      \] CrashesOnce.OnTheFirstRun'
expect kill '^  kill fake:KilledOnce: signal 9 \(KILL\); log '
expect hang '^  hang fake:HangsOnce: timed out after 3 s; log '
expect report '^  report fake:ReportsOnce: sanitizer report \(AddressSanitizer: heap-use-after-free\); log '
log_holds report fake:ReportsOnce 'ERROR: AddressSanitizer: heap-use-after-free'
expect badend "^  badend fake:EndsBadlyOnce: exit status 3: gui_test_main: the toolkit's shutdown did not end within 30 s; log "
expect badend '^summary: badend 1 passed 0 failed 1 broken \(FAILED\)$'
# Exit status 1 after results that say every test passed.
expect exitone '^summary: exitone 1 passed 0 failed 1 broken \(FAILED\)$'
expect exitone '^  exitone fake:ExitsWithOneOnce: exit status 1 while its results name no failed test; log '
# An assertion in SetUpTestSuite: GoogleTest's results show the test as skipped.
expect setup '^summary: setup 0 passed 0 failed 1 skipped 1 broken \(FAILED\)$'
expect setup '^  setup fake:SetUpFailsOnce: the set-up or tear-down of SetUpFailsOnce failed \(SetUpTestSuite or TearDownTestSuite\); log '
log_holds setup fake:SetUpFailsOnce "the suite's set-up failed"
# A disabled test, listed by GoogleTest without running.
expect disabled '^summary: disabled 1 passed 0 failed 1 disabled \(FAILED\)$'
expect disabled '^disabled tests \(each fails the run'
expect disabled '^  disabled HasADisabledTest\.DISABLED_NeverRuns$'
# A failure outside every test (the environment's set-up), which GoogleTest files as a test of no
# name, and its suite's CTest test.
expect environment '^summary: environment 1 passed 2 failed \(FAILED\)$'
expect environment '^  environment NonTestSuiteFailure$'
expect environment '^  environment fake:Passes$'
# A stage that selects nothing.
expect empty '^summary: empty 0 passed 0 failed, no test selected \(FAILED\)$'
expect empty '^  empty: the stage selected no test$'
# CTest's own time-out, below the runner's here, kills the runner: the run has no ending, and is named.
expect backstop "^  backstop fake:HangsOnce: killed with its runner before it ended \(CTest's time-out, 5 s\?\); log "
for name in once always crash kill hang report badend exitone setup disabled environment empty backstop; do
  expect "$name" '^status 1$'
  reject "$name" '^status 0$'
done

# A test that no Release stage would run, or that two would.
expect labels '^  tests-release fake:Unlabelled: carries neither stage label \(core, gui\): no stage runs it$'
expect labels '^  tests-release fake:OtherLabel: carries neither stage label'
expect labels '^  tests-release fake:BothLabels: carries both stage labels'
reject labels 'fake:(Passes|FailsOnce|HangsOnce)'
reject labels 'discover_suites took'
expect labels '^status 1$'

# Passed and skipped: the run passes, and names the skipped test with what it said.
expect clean '^summary: clean 1 passed 0 failed 1 skipped$'
expect clean '^  clean Skips\.WithAReason: no <printer> & no "scanner" on this machine$'
expect clean '^status 0$'
reject clean '^(failed|broken|disabled)'

# The build's checks, on a copy of the source tree (no build folder, no repository).
copy=$work/source
mkdir -p "$copy"
tar --exclude=./build --exclude=./.git -cf - . | tar -x -C "$copy"
configure_log=$work/configure.log

# The sanitizer stage of a 2-core machine: every compilation of what it builds is instrumented, and
# it builds every library, pages/ among them.
(
  jobs=2 logs=$work
  source tools/suite_runs.sh
  sanitizer_plan 2
  cmake -S "$copy" -B "$copy/build" "${sanitizer_configure[@]}" >"$configure_log" 2>&1 || exit 1
  declare -p sanitizer_targets sanitizer_select >"$work/plan"
) || { echo "suite_runs_test: the 2-core sanitizer configuration failed:"; tail -20 "$configure_log"; problems=$((problems + 1)); }
if [ -f "$work/plan" ]; then
  source "$work/plan"
  targets=("${sanitizer_targets[@]:1}")
  ninja -C "$copy/build" -t commands "${targets[@]}" >"$work/commands" 2>&1
  compiles=$(grep -E ' -c ' "$work/commands" | grep -E '(^| )-o [^ ]+\.o( |$)')
  if [ -z "$compiles" ]; then
    echo "suite_runs_test: the 2-core sanitizer build of ${targets[*]} compiles nothing?"
    problems=$((problems + 1))
  fi
  plain=$(echo "$compiles" | grep -vE -- '-fsanitize=address,undefined' ; echo "$compiles" | grep -E -- '-fno-sanitize=(all|address)')
  if [ -n "$plain" ]; then
    echo "suite_runs_test: the 2-core sanitizer build compiles without the sanitizers:"
    echo "$plain" | sed -nE 's/.* -o ([^ ]+).*/  \1/p' | head -20
    problems=$((problems + 1))
  fi
  links=$(grep -vE ' -c ' "$work/commands" | grep -E '(^| )-o [^ ]+' | grep -vE '(^| )(ar|[^ ]*/ar) ')
  if grep -vE -- '-fsanitize=address,undefined' <<<"$links" | grep -qE '(^| )-o '; then
    echo "suite_runs_test: the 2-core sanitizer build links a program without the sanitizers"
    problems=$((problems + 1))
  fi
  # Every library of the project is built there (the scripted program links them all).
  libraries=$(ninja -C "$copy/build" -t targets all | sed -nE 's/^([^:]*libbrimlock_[a-z_]+\.a):.*/\1/p' | sort -u)
  for library in $libraries; do
    name=$(basename "$library" .a)
    name=${name#lib}
    if ! grep -q "CMakeFiles/$name\.dir/" <<<"$compiles"; then
      echo "suite_runs_test: the 2-core sanitizer build does not compile $name"
      problems=$((problems + 1))
    fi
  done
  grep -q 'pages/libbrimlock_pages\.a' <<<"$libraries" ||
    { echo "suite_runs_test: no library brimlock_pages among: $libraries"; problems=$((problems + 1)); }
  # Its selection runs the rows a reload frees under the instrumented pages/, and the whole program
  # under the leak check, and leaves out nothing of them.
  for suite in shell:LauncherRows shell:EndToEnd; do
    if ! grep -qE -- "${sanitizer_select[1]}" <<<"$suite"; then
      echo "suite_runs_test: the 2-core sanitizer stage does not run $suite"
      problems=$((problems + 1))
    fi
  done
  # (In a unity build the compilations name the batch files that include them.)
  sources=$(cat "$work/commands" "$copy"/build/tests/CMakeFiles/shell_report_tests.dir/Unity/*.cxx 2>/dev/null)
  grep -q 'shell/launcher/launcherrows_test\.cpp' <<<"$sources" && grep -q 'shell/endtoend_test\.cpp' <<<"$sources" ||
    { echo "suite_runs_test: the 2-core sanitizer build does not compile LauncherRows and EndToEnd"; problems=$((problems + 1)); }
fi

# A file that defines tests where no glob takes it (a name not *_test.cpp, a folder not globbed) makes
# the build of a configured tree fail, naming it: the build globs again and runs the configuration,
# which refuses it.
mkdir -p "$copy/tests/dialogs/more" "$copy/tests/web/exchange/more"
printf '#include <gtest/gtest.h>\nTEST(Misplaced, InASubfolder) {}\n' >"$copy/tests/dialogs/more/misplaced_test.cpp"
printf '#include <gtest/gtest.h>\n  TEST_F (Misplaced, ByItsName) {}\n' >"$copy/tests/pages/misplaced_tests.cpp"
printf '#include <gtest/gtest.h>\nTYPED_TEST(Misplaced, ByItsCase) {}\n' >"$copy/tests/core/MisplacedTest.cpp"
printf '#include <gtest/gtest.h>\nTEST_P(Misplaced, Deeper) {}\n' >"$copy/tests/web/exchange/more/misplaced_test.cpp"
printf '// Not a test: TEST(Misplaced, InAComment) {}\nint NotATest();\n' >"$copy/tests/pages/notatest_tests.cpp"
# A test after other text on its line, and tests through macros of the project's, one defined in a
# helper header of a macro that another header defines.
printf '#include <gtest/gtest.h>\nnamespace { TEST(Misplaced, AfterText) {} }\n' >"$copy/tests/controls/aftertext.cpp"
printf '#include <gtest/gtest.h>\n#define BRIMLOCK_CASE(name) \\\n  TEST(Misplaced, name)\n' >"$copy/tests/support/misplaced_case.h"
printf '#include "tests/support/misplaced_case.h"\n#define BRIMLOCK_PAGE_CASE BRIMLOCK_CASE\n' >"$copy/tests/support/misplaced_page_case.h"
printf '#include "tests/support/misplaced_page_case.h"\nBRIMLOCK_PAGE_CASE(ThroughAMacro) {}\n' >"$copy/tests/pages/bymacro_tests.cpp"
printf '#include <gtest/gtest.h>\nTEST(Misplaced, InALibrary) {}\n' >"$copy/pages/misplaced_test.cpp"
printf 'const char* text = "TEST(Misplaced, InAString)"; /* TEST(Misplaced,\n InABlock) */\n' >"$copy/tests/pages/strings_tests.cpp"
# A CTest test without a stage label.
printf '\nadd_test(NAME testrun:Unlabelled COMMAND true)\n' >>"$copy/tests/CMakeLists.txt"
if [ ! -d "$copy/build" ]; then
  :
elif ninja -C "$copy/build" build.ninja >"$configure_log" 2>&1; then
  echo "suite_runs_test: the build took test files no test program compiles"
  problems=$((problems + 1))
else
  for file in tests/dialogs/more/misplaced_test.cpp tests/pages/misplaced_tests.cpp tests/core/MisplacedTest.cpp \
    tests/web/exchange/more/misplaced_test.cpp tests/controls/aftertext.cpp tests/pages/bymacro_tests.cpp \
    pages/misplaced_test.cpp; do
    grep -qF "  $file" "$configure_log" ||
      { echo "suite_runs_test: the failed build does not name $file"; tail -20 "$configure_log"; problems=$((problems + 1)); }
  done
  for file in notatest_tests.cpp strings_tests.cpp misplaced_case.h misplaced_page_case.h; do
    grep -qF "$file" "$configure_log" &&
      { echo "suite_runs_test: a file without tests was named as misplaced: $file"; problems=$((problems + 1)); }
  done
  grep -qE '^ +testrun:Unlabelled \(labels: none\)' "$configure_log" ||
    { echo "suite_runs_test: the failed build does not name the test without a stage label"; tail -20 "$configure_log"; problems=$((problems + 1)); }
fi

# The layer check: an include up a layer, in every form it can be written, is named; the copy's
# includes as they are pass.
layers_log=$work/layers.log
if ! bash "$copy/tools/check_layers.sh" >"$layers_log" 2>&1; then
  echo "suite_runs_test: the layer check fails on the tree as it is:"; tail -5 "$layers_log"; problems=$((problems + 1))
fi
sed -i '1a #include <shell/mainframe.h>\n#include "../../shell/mainframe.h"\n# include "../../pages/recordpage.h"\n#include "../store/../../dialogs/welcome.h"\n#include BRIMLOCK_HEADER\n#include "database.h"' \
  "$copy/core/store/database.cpp"
if bash "$copy/tools/check_layers.sh" >"$layers_log" 2>&1; then
  echo "suite_runs_test: the layer check passed includes up a layer"; problems=$((problems + 1))
fi
for line in '2: includes shell/mainframe.h \(layer shell\)' '3: includes \.\./\.\./shell/mainframe.h \(layer shell\)' \
  '4: includes \.\./\.\./pages/recordpage.h \(layer pages\)' '5: includes \.\./store/\.\./\.\./dialogs/welcome.h \(layer dialogs\)' \
  '6: includes BRIMLOCK_HEADER, a name the layer check cannot follow'; do
  grep -qE "^core/store/database\.cpp:$line" "$layers_log" ||
    { echo "suite_runs_test: the layer check does not name core/store/database.cpp:$line"; cat "$layers_log"; problems=$((problems + 1)); }
done
grep -q 'database\.cpp:7:' "$layers_log" &&
  { echo "suite_runs_test: the layer check refused an include of the file's own room"; problems=$((problems + 1)); }

# The one test's result, as GoogleTest writes it.
report() {
  [ -n "$results" ] || return 0
  local failure=""
  [ "$1" = failed ] && failure='<failure message="a case was counted wrong (see the log)"/>'
  cat >"$results" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="1" name="AllTests">
  <testsuite name="TestRun" tests="1">
    <testcase name="EveryMisbehaviourFailsTheRun" status="run" result="completed" classname="TestRun">$failure</testcase>
  </testsuite>
</testsuites>
XML
}

if [ "$problems" -gt 0 ]; then
  for name in once always crash kill hang report badend exitone setup disabled environment empty backstop clean labels; do
    echo "---- $name"
    cat "$work/$name.out"
  done
  report failed
  exit 1
fi
report passed
echo "suite_runs_test: every case counted right"
