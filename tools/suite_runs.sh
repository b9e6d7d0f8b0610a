# Runs test suites with CTest and counts what they did; sourced by tools/test.sh, and by its own test
# (tests/testrun/suite_runs_test.sh), which runs it on suites made to misbehave.
#
# Each suite runs once: there is no retry. Whatever fails in that one run fails the test command and
# is named: a test that failed an assertion, a run that broke (a crash, a kill, a time-out, a
# sanitizer report, a suite's set-up that failed, an exit status GoogleTest does not give, no results,
# no test run, a failed ending whose results name no failed test), a disabled test (DISABLED_, which
# GoogleTest lists without running it), a CTest test that failed without results, a stage that
# selected no test at all, and a test that no stage, or two, would select (check_stage_labels). A skipped test does not fail the run but is named with its reason, and
# whatever a stage leaves out (a suite, a library, the benchmarks) is named with the reason.
#
# The caller sets: jobs (CTest's parallel jobs) and logs (the folder for the logs). run_tests adds to:
# failed (1 once anything failed), summary (one part per stage), failures (tests that failed, and
# CTest tests that failed without a result), broken (one line per broken run: its cause and log),
# disabled (disabled tests), skipped (one line per skipped test, with its reason), total_passed,
# total_failed, total_broken, total_disabled and total_skipped. The caller adds to left_out (one line
# per thing a stage leaves out, with the reason; sanitizer_plan below fills it for the sanitizer stage).
failed=0
summary=()
failures=()
broken=()
disabled=()
skipped=()
left_out=()
total_passed=0
total_failed=0
total_broken=0
total_disabled=0
total_skipped=0
# CTest's own time-out stands this far above the runner's (tests/run-test), which ends a test and
# says so: CTest's kills the runner with it, and the run then has no ending to read.
ctest_timeout_margin=${ctest_timeout_margin:-60}

# The results GoogleTest wrote for a stage (tests/run-test: one XML file per test process), one line a
# test: "<suite>.<test> passed|failed|skipped|disabled", a skipped test's line followed by its reason
# (what GTEST_SKIP() was given, on one line; "no reason given" when it was given nothing).
results() {
  cat "$1"/*.xml 2>/dev/null | awk '
    function unescape(text) {
      gsub(/&#x0A;|&#x0D;|&#x09;/, " ", text)
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function flush() {
      if (name == "") return
      if (state == "skipped") print name, state, (reason == "" ? "no reason given" : reason)
      else print name, state
      name = ""
    }
    /<testcase / {
      flush()
      line = substr($0, index($0, "<testcase "))
      match(line, / name="[^"]*"/); test = substr(line, RSTART + 7, RLENGTH - 8)
      match(line, / classname="[^"]*"/); suite = substr(line, RSTART + 12, RLENGTH - 13)
      name = suite "." test
      # A failure outside every test (a global environment'"'"'s set-up) is a test of no name in a
      # suite GoogleTest calls NonTestSuiteFailure.
      if (name == ".") name = "NonTestSuiteFailure"
      reason = ""
      if ($0 ~ /result="suppressed"/ || $0 ~ /status="notrun"/) state = "disabled"
      else if ($0 ~ /result="skipped"/) state = "skipped"
      else state = "passed"
    }
    /<failure / { state = "failed" }
    /<skipped message="/ {
      # The message is "<file>:<line>" and a line break, then what the test said.
      match($0, /<skipped message="[^"]*"/); reason = substr($0, RSTART + 18, RLENGTH - 19)
      sub(/^[^&]*&#x0A;/, "", reason)
      if (reason ~ /^[^ ]*:[0-9]+$/) reason = ""
      reason = unescape(reason)
      sub(/ +$/, "", reason)
    }
    END { flush() }'
}

# run_tests <name> <build folder> <label or empty> <timeout> [ctest options]: one ctest run, each suite
# once; each test process is ended after <timeout> seconds. Counted are tests (from GoogleTest's
# results) and runs (from the runner's end files): every failed test, disabled test and broken run
# fails the run, named with its stage (a broken run with its cause and log), and so does a stage that
# selected no test.
run_tests() {
  local name=$1 build=$2 label=$3 timeout=$4 log="$logs/$1.log" out="$logs/results-$1" status
  local select=("${@:5}")
  [ -n "$label" ] && select+=(-L "^$label\$")
  rm -rf "$out"
  mkdir -p "$out"
  BRIMLOCK_TEST_RESULTS=$(realpath "$out") BRIMLOCK_TEST_TIMEOUT=$timeout ctest --test-dir "$build" -j "$jobs" \
    --output-on-failure --no-tests=error --timeout $((timeout + ctest_timeout_margin)) "${select[@]}" 2>&1 |
    tee "$log"
  status=${PIPESTATUS[0]}
  local lines failed_now disabled_now test reason
  lines=$(results "$out")
  failed_now=$(echo "$lines" | awk '$2 == "failed" { print $1 }' | sort -u)
  disabled_now=$(echo "$lines" | awk '$2 == "disabled" { print $1 }' | sort -u)
  local n_passed n_failed n_skipped n_disabled n_broken=0 n_ctest
  n_passed=$(echo "$lines" | awk '$2 == "passed"' | wc -l)
  n_skipped=$(echo "$lines" | awk '$2 == "skipped"' | wc -l)
  n_failed=$(echo "$failed_now" | sed '/^$/d' | wc -l)
  n_disabled=$(echo "$disabled_now" | sed '/^$/d' | wc -l)
  for test in $failed_now; do failures+=("$name $test"); done
  for test in $disabled_now; do disabled+=("$name $test"); done
  while read -r test reason; do
    skipped+=("$name $test: ${reason#skipped }")
  done < <(echo "$lines" | awk '$2 == "skipped"')

  # Every run of every suite, from the runner's log and end files (<test>.<run>.log and .end).
  local run_log stem ending broken_tests=""
  for run_log in "$out"/*.log; do
    [ -e "$run_log" ] || continue
    stem=${run_log%.log}
    test=${stem%.*}
    test=${test##*/}
    test=${test//\~//}
    if [ -f "$stem.end" ]; then
      ending=$(cat "$stem.end")
    else
      ending="broken: killed with its runner before it ended (CTest's time-out, $((timeout + ctest_timeout_margin)) s?)"
    fi
    case $ending in
      broken:*)
        broken+=("$name $test: ${ending#broken: }; log $run_log")
        broken_tests="$broken_tests $test"
        n_broken=$((n_broken + 1))
        ;;
    esac
  done

  # CTest tests that failed without a failed test or a broken run to show for it (a test that is
  # not a GoogleTest suite, or one that was not built).
  if [ "$status" -ne 0 ]; then
    local ctest_failed
    ctest_failed=$(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \([^()]*\)$/\1/p' "$log")
    for test in $ctest_failed; do
      case " $broken_tests " in *" $test "*) continue ;; esac
      grep -qE "^${test#*:}(\.|\$)" <<<"$failed_now" && continue
      failures+=("$name $test")
      n_failed=$((n_failed + 1))
    done
  fi

  # A stage that selected no test checked nothing.
  n_ctest=$(sed -nE 's/.* tests? failed out of ([0-9]+)$/\1/p' "$log" | tail -n1)
  local empty=0
  if [ "${n_ctest:-0}" -eq 0 ] || grep -q '^No tests were found' "$log"; then
    empty=1
    failures+=("$name: the stage selected no test")
  fi

  # CTest failed, and nothing above says what (CTest itself could not run the stage): said as such.
  if [ "$status" -ne 0 ] && [ "$n_failed" -eq 0 ] && [ "$n_broken" -eq 0 ] && [ "$n_disabled" -eq 0 ] &&
    [ "$empty" -eq 0 ]; then
    failures+=("$name: CTest ended with status $status and named no failed test (see $log)")
  fi

  local result="$n_passed passed $n_failed failed"
  [ "$n_skipped" -gt 0 ] && result="$result $n_skipped skipped"
  [ "$n_disabled" -gt 0 ] && result="$result $n_disabled disabled"
  [ "$n_broken" -gt 0 ] && result="$result $n_broken broken"
  [ "$empty" -eq 1 ] && result="$result, no test selected"
  if [ "$status" -ne 0 ] || [ "$n_failed" -gt 0 ] || [ "$n_broken" -gt 0 ] || [ "$n_disabled" -gt 0 ] ||
    [ "$empty" -eq 1 ]; then
    failed=1
    result="$result (FAILED)"
  fi
  summary+=("$name $result")
  total_passed=$((total_passed + n_passed))
  total_failed=$((total_failed + n_failed))
  total_broken=$((total_broken + n_broken))
  total_disabled=$((total_disabled + n_disabled))
  total_skipped=$((total_skipped + n_skipped))
}

# ctest_names <build folder> [ctest options]: the names of the CTest tests it selects, sorted.
ctest_names() {
  ctest --test-dir "$1" -N "${@:2}" 2>/dev/null | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p' | sort -u
}

# check_stage_labels <name> <build folder>: every CTest test of the build carries exactly one of the
# labels core and gui, by which the Release stages select what they run. A test with neither would run
# in no stage (and the sanitizer stage's list of what it left out would say it ran in the Release
# stage); one with both would run twice. Each fails the run, named. (The configuration refuses such a
# test where tests/CMakeLists.txt adds it; this also reads the test programs' suites, which are
# registered at build time.)
check_stage_labels() {
  local name=$1 build=$2 all core gui test
  all=$(ctest_names "$build")
  core=$(ctest_names "$build" -L '^core$')
  gui=$(ctest_names "$build" -L '^gui$')
  for test in $(comm -23 <(echo "$all") <(sort -u <(echo "$core") <(echo "$gui")) | sed '/^$/d'); do
    failures+=("$name $test: carries neither stage label (core, gui): no stage runs it")
    failed=1
  done
  for test in $(comm -12 <(echo "$core") <(echo "$gui") | sed '/^$/d'); do
    failures+=("$name $test: carries both stage labels (core, gui): it would run twice")
    failed=1
  done
}

# sanitizer_plan <cores> [--all]: what the sanitizer stage of tools/test.sh builds and runs on a
# machine of that many cores. Sets sanitizer_configure (CMake's options for build/asan),
# sanitizer_targets (ninja's targets; empty: everything), sanitizer_select (CTest's selection) and
# sanitizer_left_out_reason, and adds to left_out what the stage leaves out by name. Every library
# and program is instrumented on every machine; only the selection of tests is smaller.
sanitizer_plan() {
  local cores=$1 all=${2:-}
  sanitizer_configure=(-G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
    -DBRIMLOCK_SANITIZE=ON -DBRIMLOCK_GUI=ON -DBRIMLOCK_BENCH=OFF)
  sanitizer_targets=()
  sanitizer_select=()
  sanitizer_left_out_reason=""
  sanitizer_timing_suites='^(shell:PicturesResponsiveness|shell:AccountViewsResponsiveness|pages:ImportRefillTest)$'
  [ "$all" = --all ] && return
  # Their figures are the shipped build's processor time on the main thread, which the sanitizers
  # multiply; they run in the Release stage (the decoders and the refill's code run here in the core,
  # web and pages suites).
  sanitizer_select=(-E "$sanitizer_timing_suites")
  left_out+=("sanitizer: shell:PicturesResponsiveness, shell:AccountViewsResponsiveness and pages:ImportRefillTest (their figures are the \
shipped build's processor time on the main thread, which the sanitizers multiply; what they drive runs \
here in the core, web and pages suites): they run in the Release stage")
  if [ "$cores" -lt 4 ]; then
    # Every library is built and instrumented (the scripted program the shell tests start links them
    # all); the tests built and run are those of what reads input from outside, the test run's own
    # check, the leak check's probes, and the shell's report tests: the rows a reload frees are never
    # read afterwards (LauncherRows, with pages/ instrumented), the web sign-in, the whole program
    # started, signed into and ended under the leak check (EndToEnd), and the whole program given a
    # damaged database (DamagedDatabase, in the same file).
    sanitizer_targets=(--target core_tests exchange_tests fake_suites web_tests shell_report_tests leak_probe)
    # Of the core's suites, those that drive the same logic through many saves and merges of the
    # program's own files (no input from outside beyond what the damaged-file and damaged-cloud-copy
    # suites feed it) run in the Release stage only: under the sanitizers they took two minutes of the
    # stage's time.
    sanitizer_select=(-R '^(core|exchange|testrun|web):|^shell:(LauncherRows|EndToEnd|LoadResults/DamagedDatabase|AutomaticWebSignIn\.WhileWaitingForTheBrowser)$|^LeakSanitizer\.'
      -E '^core:(Cases/Merge|MergeFixture|Kinds/OtherProgramOnFileSystem|DatabaseBatch)$')
    left_out+=("sanitizer: core (suites: 4): Cases/Merge DatabaseBatch Kinds/OtherProgramOnFileSystem MergeFixture (the same \
logic through many saves and merges of the program's own files, no input from outside beyond what \
the damaged-file and damaged-cloud-copy suites feed it, which run here): they run in the Release stage")
    sanitizer_left_out_reason="on a machine of $cores cores (fewer than 4) the sanitizer stage builds every \
library instrumented but runs only the suites of what reads input from outside, the test run's and the \
leak check's own, and the shell's report and end-to-end suites, to hold CI's 20 minutes there; the \
window suites above run in the Release stage"
  fi
}

# sanitizer_left_out_suites <Release build folder>: after a small machine's sanitizer stage, the suites
# of the Release build it did not run (besides the timing suites, named already), one line per test
# program.
sanitizer_left_out_suites() {
  [ -n "$sanitizer_left_out_reason" ] || return 0
  local names regex=${sanitizer_select[1]} program list
  names=$(ctest --test-dir "$1" -N 2>/dev/null | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p' | grep -vE "$regex" |
    grep -vE "$sanitizer_timing_suites")
  if [ -z "$names" ]; then
    left_out+=("sanitizer: the window suites ($sanitizer_left_out_reason; the Release build's list of them was not there)")
    return
  fi
  for program in $(grep ':' <<<"$names" | sed -E 's/:.*//' | sort -u); do
    list=$(grep "^$program:" <<<"$names" | sed -E 's/^[^:]*://' | sort | paste -sd' ' -)
    left_out+=("sanitizer: $program (suites: $(wc -w <<<"$list")): $list")
  done
  # A test program the Release build did not build has one CTest test, <program>_NOT_BUILT.
  list=$(grep -v ':' <<<"$names" | sort | paste -sd' ' -)
  [ -n "$list" ] && left_out+=("sanitizer: $list")
  left_out+=("  (why: $sanitizer_left_out_reason)")
}

# The closing lines: every stage on one, then the failed tests, the broken runs (one a line, with
# cause and log), the disabled tests, the skipped tests with their reasons, what was left out and
# why, and the totals.
print_summary() {
  local line="summary:" part
  for part in "${summary[@]}"; do
    line="$line $part;"
  done
  echo "${line%;}"
  if [ "${#failures[@]}" -gt 0 ]; then
    echo "failed (each fails the run):"
    printf '  %s\n' "${failures[@]}"
  fi
  if [ "${#broken[@]}" -gt 0 ]; then
    echo "broken runs (each fails the run):"
    printf '  %s\n' "${broken[@]}"
  fi
  if [ "${#disabled[@]}" -gt 0 ]; then
    echo "disabled tests (each fails the run: a test is run or removed):"
    printf '  %s\n' "${disabled[@]}"
  fi
  if [ "${#skipped[@]}" -gt 0 ]; then
    echo "skipped:"
    printf '  %s\n' "${skipped[@]}"
  fi
  if [ "${#left_out[@]}" -gt 0 ]; then
    echo "left out:"
    printf '  %s\n' "${left_out[@]}"
  fi
  echo "total: $total_passed passed, $total_failed failed, $total_broken broken runs, $total_disabled disabled, $total_skipped skipped"
}
