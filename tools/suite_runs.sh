# Runs test suites with CTest and counts what they did; sourced by tools/test.sh, and by its own test
# (tests/testrun/suite_runs_test.sh), which runs it on suites made to misbehave.
#
# The caller sets: jobs (CTest's parallel jobs) and logs (the folder for the logs). run_tests adds to:
# failed (1 once anything failed), summary (one part per stage), failures (tests that failed every
# run, and CTest tests that failed without a result), flaky (tests that failed, then passed when
# their suite ran again), broken (one line per broken run: a crash, a kill, a time-out, a sanitizer
# report), total_passed, total_failed and total_broken.
failed=0
summary=()
failures=()
flaky=()
broken=()
total_passed=0
total_failed=0
total_broken=0
# CTest's own time-out stands this far above the runner's (tests/run-test), which ends a test and
# says so: CTest's kills the runner with it, and the run then has no ending to read.
ctest_timeout_margin=${ctest_timeout_margin:-60}

# The results GoogleTest wrote for a stage (tests/run-test: one XML file per test process), as
# "<suite>.<test> passed|failed|skipped" lines; a suite that ran twice has its tests twice.
results() {
  cat "$1"/*.xml 2>/dev/null | awk '
    /<testcase / {
      if (name != "") print name, state
      match($0, / name="[^"]*"/); test = substr($0, RSTART + 7, RLENGTH - 8)
      match($0, / classname="[^"]*"/); suite = substr($0, RSTART + 12, RLENGTH - 13)
      name = suite "." test
      state = ($0 ~ /result="skipped"/) ? "skipped" : "passed"
    }
    /<failure / { state = "failed" }
    END { if (name != "") print name, state }'
}

# run_tests <name> <build folder> <label or empty> <timeout> [ctest options]: one ctest run; each test
# process is ended after <timeout> seconds. A suite that fails is run once more. Counted are tests
# (from GoogleTest's results): one that passed only the second time is named as flaky and allowed,
# one that failed both times fails the run. Every run of a suite that broke (crashed, was killed,
# timed out, reported a sanitizer finding, ended with an exit status GoogleTest does not give, or
# left no results) fails the run too, whatever its retry did, and is named with its cause and log.
run_tests() {
  local name=$1 build=$2 label=$3 timeout=$4 log="$logs/$1.log" out="$logs/results-$1" status
  local select=("${@:5}")
  [ -n "$label" ] && select+=(-L "^$label\$")
  rm -rf "$out"
  mkdir -p "$out"
  BRIMLOCK_TEST_RESULTS=$(realpath "$out") BRIMLOCK_TEST_TIMEOUT=$timeout ctest --test-dir "$build" -j "$jobs" \
    --output-on-failure --timeout $((timeout + ctest_timeout_margin)) --repeat until-pass:2 "${select[@]}" 2>&1 |
    tee "$log"
  status=${PIPESTATUS[0]}
  local lines passed failed_now
  lines=$(results "$out" | sort -u)
  # A test is failed when no run of it passed; flaky when one failed and one passed.
  passed=$(echo "$lines" | awk '$2 == "passed" || $2 == "skipped" { print $1 }' | sort -u)
  failed_now=$(echo "$lines" | awk '$2 == "failed" { print $1 }' | sort -u)
  local really_failed flaky_now
  really_failed=$(comm -23 <(echo "$failed_now") <(echo "$passed") | sed '/^$/d')
  flaky_now=$(comm -12 <(echo "$failed_now") <(echo "$passed") | sed '/^$/d')
  local n_passed n_failed n_skipped n_broken=0
  n_skipped=$(echo "$lines" | awk '$2 == "skipped"' | wc -l)
  n_passed=$(($(echo "$passed" | sed '/^$/d' | wc -l) - n_skipped))
  n_failed=$(echo "$really_failed" | sed '/^$/d' | wc -l)
  [ -n "$really_failed" ] && failures+=($really_failed)
  [ -n "$flaky_now" ] && flaky+=($flaky_now)

  # Every run of every suite, from the runner's log and end files (<test>.<run>.log and .end).
  local run_log stem test run runs ending broken_tests=""
  for run_log in "$out"/*.log; do
    [ -e "$run_log" ] || continue
    stem=${run_log%.log}
    run=${stem##*.}
    test=${stem%.*}
    runs=$(ls "$test".[0-9].log | wc -l)  # not a test named <suite>.<test> beside its suite
    test=${test##*/}
    test=${test//\~//}
    if [ -f "$stem.end" ]; then
      ending=$(cat "$stem.end")
    else
      ending="broken: killed with its runner before it ended (CTest's time-out, $((timeout + ctest_timeout_margin)) s?)"
    fi
    case $ending in
      broken:*)
        broken+=("$name $test, run $run of $runs: ${ending#broken: }; log $run_log")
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
      echo "$really_failed" | grep -qE "^${test#*:}(\.|\$)" && continue
      failures+=("$test")
      n_failed=$((n_failed + 1))
    done
  fi

  local result="$n_passed passed $n_failed failed"
  [ "$n_skipped" -gt 0 ] && result="$result $n_skipped skipped"
  [ "$n_broken" -gt 0 ] && result="$result $n_broken broken"
  if [ "$status" -ne 0 ] || [ "$n_broken" -gt 0 ]; then
    failed=1
    result="$result (FAILED)"
  fi
  summary+=("$name $result")
  total_passed=$((total_passed + n_passed))
  total_failed=$((total_failed + n_failed))
  total_broken=$((total_broken + n_broken))
}

# The closing lines: every stage on one, then the failed tests, the broken runs (one a line, with
# cause and log), the tests that passed only when run again, and the totals.
print_summary() {
  local line="summary:" part
  for part in "${summary[@]}"; do
    line="$line $part;"
  done
  echo "${line%;}"
  [ "${#failures[@]}" -gt 0 ] && echo "failed: ${failures[*]}"
  if [ "${#broken[@]}" -gt 0 ]; then
    echo "broken runs (each fails the run, whether or not the suite passed when run again):"
    printf '  %s\n' "${broken[@]}"
  fi
  [ "${#flaky[@]}" -gt 0 ] && echo "passed only when run again: ${flaky[*]}"
  echo "total: $total_passed passed, $total_failed failed, $total_broken broken runs"
}
