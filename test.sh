#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit
# and integration tests (window tests under Xvfb), then each fuzz target
# briefly over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"

# Stopped (SIGTERM, SIGINT as Ctrl+C sends it, SIGHUP), the command stops all
# it started, builds, tests and their programs, X server, include check,
# fuzzers, race check, and fails: its steps run in a process group of their
# own, which tools/run-group.sh stops whole with all that the steps started
# (and what is left of it when the steps end; its comment says what it
# cannot reach). The package check runs to its end first: an install cut short
# can leave the package manager half done, so a stop waits for it. What a
# run keeps for itself (its marks and logs, the X server's number) is in a
# folder of its own, made for it and removed after it: another run, in the
# same checkout too, can neither take that run's verdict nor give it its own.
if [ "${1:-}" != --steps ]; then
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP
  bash tools/install-deps.sh
  run_dir=$(mktemp -d)
  trap 'rm -rf "$run_dir"' EXIT
  source tools/run-group.sh
  status=0
  run_group bash ./test.sh --steps "$run_dir" </dev/null || status=$?
  exit "$status"
fi
run_dir=$2

jobs=$(nproc)
started=$SECONDS
# After each step: the wall time since the start, and the processor time
# (user, system) the command's finished processes have taken so far.
cpu_file=$run_dir/times
step_done() {
  local self children
  times >"$cpu_file"
  { read -r self; read -r children; } <"$cpu_file"
  echo "$1: done after $((SECONDS - started)) s; processor time so far (user, system): $children"
}

# Debug code with line tables only: failures and sanitizer reports still name
# files and lines, and the build takes a good part less time than with full
# debugging information (configure a build folder of your own for that).
# Unity builds: the sources of each library and test program are compiled
# 16 at a time, so the shared headers are read once per batch. A compiler
# warning is an error here: the build stays warning-free, and a source that
# warns fails the command rather than scrolling by once (a later run, with
# the object already built, would not show it again).
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-test -j "$jobs"
step_done "build"

# A private X server for the tests that open a window, on a display of the
# tests' own range; its number is written to the file.
display_file=$run_dir/display
source tools/private-xvfb.sh
start_private_xvfb "$display_file" || true
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT

status=0
if [ -z "${DISPLAY:-}" ] || [ ! -s "$display_file" ]; then
  echo "Xvfb did not start: the window and OpenGL tests cannot run"
  status=1
fi
# The plain build, as the README names it: CMake's default generator (Unix
# Makefiles) and no unity build. Its data targets are built once more, as
# that generator needs every cross-folder dependency spelled out as a target
# dependency; then every source of the program, the tests and the
# benchmarks is compiled on its own (tools/include-check.sh), as the plain
# build compiles it, so that a source which uses what only a neighbour in its
# unity batch includes fails here; not again those that the unity build
# above compiled with nothing before them (the first of each batch, and
# those in none), nor those whose key the record of passes holds
# (tools/include-check.passed: the compiler, the flags and the text as the
# preprocessor gives it, every header in full, the same as when a check saw
# them compile; the check writes it anew, and a change that moves it commits
# it too), and the tests read GoogleTest precompiled. Both start
# beside the tests, which leave the processors idle for part of their time,
# at a lower priority than the tests; once the tests end, the compiles of
# the include check that are still
# to come start at the normal priority again (at the lower one, on a machine
# that other work keeps busy, the check would get a tenth of the processors
# and stretch the command by an hour). Their logs are shown when they fail.
# Their marks of success and their logs are the run's own ($run_dir).
echo 10 >"$run_dir/check.nice"
( cmake -S . -B build-make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
      -DLARK_TESTS=ON -DLARK_BENCH=ON >"$run_dir/make.log" 2>&1 || exit 0
  nice -n "$(cat "$run_dir/check.nice")" cmake --build build-make --target game_data -j "$jobs" \
      >>"$run_dir/make.log" 2>&1 && touch "$run_dir/make.ok"
  INCLUDE_CHECK_NICE_FILE="$run_dir/check.nice" INCLUDE_CHECK_RECORD="$PWD/tools/include-check.passed" \
      bash tools/include-check.sh build-make "$jobs" build-test \
      >"$run_dir/include.log" 2>&1 && touch "$run_dir/include.ok" ) &
make_pid=$!

(cd build-test && ctest --output-on-failure -j "$jobs") || status=1
step_done "tests"
echo 0 >"$run_dir/check.nice"

wait "$make_pid" || true
if [ -e "$run_dir/make.ok" ]; then
  echo "data with Unix Makefiles: ok"
else
  echo "data with Unix Makefiles: FAILED"
  tail -n 40 "$run_dir/make.log"
  status=1
fi
if [ -e "$run_dir/include.ok" ]; then
  tail -n 1 "$run_dir/include.log"
else
  echo "include check: FAILED"
  head -n 60 "$run_dir/include.log" 2>/dev/null || true
  status=1
fi
step_done "plain build: data with Unix Makefiles, each source on its own"

# Fuzz targets: short runs over their seed corpora, as many at once as there
# are cores, all within one budget of FUZZ_BUDGET seconds of wall time (each
# target gets its share, at most FUZZ_SECONDS, and less when the targets
# before it ran over theirs), with the options fuzz/target-options.txt gives
# them.
# Optimised as libFuzzer advises (-O1), with line tables for the reports.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARK_FUZZ=ON \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
cmake --build build-fuzz -j "$jobs"
step_done "fuzz build"
mkdir -p build-fuzz/artifacts
fuzz_logs=$run_dir/fuzz
mkdir -p "$fuzz_logs"
targets=()
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
budget=${FUZZ_BUDGET:-60}
waves=$(( (${#targets[@]} + jobs - 1) / jobs ))
per_target=$(( budget / (waves > 0 ? waves : 1) ))
[ "$per_target" -le "${FUZZ_SECONDS:-10}" ] || per_target=${FUZZ_SECONDS:-10}
[ "$per_target" -ge 1 ] || per_target=1
echo "fuzz: ${#targets[@]} targets, $per_target s each, $jobs at a time"
fuzz_end=$((SECONDS + budget))

run_fuzz() {
  local target=$1 name work
  name=$(basename "$target"); name=${name#fuzz_}
  work="$fuzz_logs/$name.corpus"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name"/. "$work"/ 2>/dev/null || true
  local pattern file section
  for pattern in $(awk -v n="$name" '$1 == n { for (i = 2; i <= NF; i++) print $i }' fuzz/data-seeds.txt); do
    # SECTION:PATTERN: only what lies between the files' <SECTION> and
    # </SECTION> tags.
    section=""
    if [[ $pattern == *:* ]]; then
      section=${pattern%%:*}
      pattern=${pattern#*:}
    fi
    for file in $pattern; do
      [ -f "$file" ] || continue
      if [ -z "$section" ]; then
        cp "$file" "$work/data-$(basename "$file")"
      else
        awk -v o="<$section>" -v c="</$section>" '
          !inside { i = index($0, o); if (i == 0) next; $0 = substr($0, i + length(o)); inside = 1 }
          { j = index($0, c); if (j > 0) { print substr($0, 1, j - 1); exit } print }
        ' "$file" >"$work/data-$section-$(basename "$file")"
      fi
    done
  done
  local options
  mapfile -t options < <(awk -v n="$name" '$1 == n { for (i = 2; i <= NF; i++) print $i }' fuzz/target-options.txt)
  # libFuzzer's start (the seeds' first run) and the input running when its
  # time is up come on top of -max_total_time: a run's time ends 3 s before
  # the budget's end at the latest.
  local seconds=$((fuzz_end - SECONDS - 3))
  [ "$seconds" -le "$per_target" ] || seconds=$per_target
  [ "$seconds" -ge 1 ] || seconds=1
  if "$target" "${options[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -artifact_prefix=build-fuzz/artifacts/"$name"- -print_final_stats=0 "$work" \
       >"$fuzz_logs/$name.log" 2>&1; then
    touch "$fuzz_logs/$name.ok"
  fi
  rm -rf "$work"
}

running=()
for target in "${targets[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do
    wait -n "${running[@]}" || true
    alive=()
    for pid in "${running[@]}"; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
    running=("${alive[@]}")
  done
  run_fuzz "$target" &
  running+=($!)
done
[ "${#running[@]}" -eq 0 ] || wait "${running[@]}" || true

fuzz_pass=0
fuzz_fail=0
for target in "${targets[@]}"; do
  name=$(basename "$target"); name=${name#fuzz_}
  if [ -e "$fuzz_logs/$name.ok" ]; then
    fuzz_pass=$((fuzz_pass + 1))
    echo "fuzz $name: ok"
  else
    fuzz_fail=$((fuzz_fail + 1))
    echo "fuzz $name: FAILED"
    tail -n 40 "$fuzz_logs/$name.log"
  fi
done
echo "fuzz: $fuzz_pass passed, $fuzz_fail failed"
step_done "fuzz runs"
[ "$fuzz_fail" -eq 0 ] || status=1

# ---- Race check ------------------------------------------------------------
# The framework and the game built with ThreadSanitizer, and the test
# programs whose tests run threads: resource groups on the loader thread,
# the screen stack's loads, the sound output's opening, the program's runs
# and the playthroughs. A race or a lock-order inversion in our code fails
# the command: ThreadSanitizer writes its reports to logs (the tests go on
# past them) and tools/tsan-reports.sh fails on every report but those the
# software OpenGL driver makes about itself; the suppressions name only
# libraries we do not build (tools/tsan-suppressions.txt). The packed sample
# data is the Debug build's.
# The same build checks for undefined behaviour (UndefinedBehaviorSanitizer,
# -DLARK_UBSAN=ON; the fuzz build is the only other with it, and it draws
# no frame): its reports go to the same logs, and the judge fails on each.
# Beside the tests above run those that draw frames through the Direct3D
# layer and the OpenGL renderer on the X server (tests/d3d, and the window
# tests D3DWindowTest, GlTest and GlFileTest).
# Optimised a little (-O1) so that the playthroughs run at a fair pace.
tsan_areas="resources;app;audio;window;game;d3d"
tsan_tests="${TSAN_TESTS:-^(Group|AppBase|ScreenManager|SystemRun|Mixer|AudioDevice|SecondInstanceRun|Playthrough|GameRun|Program|BetweenScreens|MessageBox|MessageBoxRun)Test\.|^AudioDevice\.|^D3D[A-Za-z]*\.|^Gl(File)?Test\.}"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARK_TSAN=ON -DLARK_UBSAN=ON \
  -DLARK_DATA_FROM="$PWD/build-test" "-DLARK_TEST_AREAS=$tsan_areas" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
cmake --build build-tsan -j "$jobs"
step_done "race check build"
tsan_logs=$run_dir/tsan
mkdir -p "$tsan_logs"
export TSAN_OPTIONS="suppressions=$PWD/tools/tsan-suppressions.txt halt_on_error=0 exitcode=0 second_deadlock_stack=1 log_path=$tsan_logs/report"
export UBSAN_OPTIONS="print_stacktrace=1"
(cd build-tsan && ctest --output-on-failure -j "$jobs" -R "$tsan_tests") || status=1
bash tools/tsan-reports.sh "$tsan_logs"/report.* || status=1
step_done "race check"
exit $status
