#!/usr/bin/env bash
# The test command stopped mid-run leaves none of the processes it started,
# and fails with 128 and the signal's number. Each case is stopped with
# SIGTERM, SIGINT (as Ctrl+C sends it) and SIGHUP in turn, once its work runs:
# - the include check alone (tools/include-check.sh), its compiles running;
# - a command shaped like the test command's steps, run as the test command
#   runs them (tools/run-group.sh): the include check beside, in the
#   background, with its mark of success to come; a compile in a process
#   group of its own, as ninja runs each; a process that put itself in a
#   group of its own and whose parent has ended; and a test program in the
#   foreground, as CTest runs one.
# A command that ends by itself leaves none either: run_group returns its
# status, and what it left running in its group, in a group of its own and
# in a group of its own with its parent gone is stopped, and so is one that
# ignores SIGTERM: it gets SIGKILL 10 s after the SIGTERM, by the clock,
# however long each look for what is left takes on a busy machine (here each
# takes SLOWDOWN seconds: a stand-in of ps, which run_group looks with, that
# waits so long first).
# A run_group inside the command's run (the include check inside the test
# command's) that ends by itself stops only what it started: each run_group
# gives its command a mark of its own, so the command that called it, and
# that command's other processes, go on.
# The compiler here is a stand-in that waits: a compile that has not ended;
# the nested include check's is one that passes at once.
# Every process a case starts carries a mark in its environment; none may be
# there once the case's command has ended.
#
#   tests/TestCommandStop.sh SOURCE-DIR SLOWDOWN
#
# SLOWDOWN is the build's slowdown factor (tests/CMakeLists.txt), by which
# the waits on wall time grow.
set -uo pipefail
source_dir=$1
slowdown=${2:-1}
work=$(mktemp -d)
mark="lark-stop-test-$$-$RANDOM"
failures=0

# The processes that carry the mark, one number a line.
marked() {
  grep -lzx "LARK_STOP_TEST_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}
cleanup() {
  local pids
  pids=$(marked)
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Waits until the condition holds, for at most SECONDS (a plain build's) times
# the slowdown.
wait_until() {
  local seconds=$1 i
  shift
  for i in $(seq $((seconds * slowdown * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
started_count() { [ "$(find "$work" -name '*.started' | wc -l)" -ge "$1" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }

# Four sources, in the build folder FOLDER, whose compiles use the compiler
# COMPILER.
build_folder() {
  local folder=$1 compiler=$2 i
  mkdir -p "$folder"
  {
    echo "["
    for i in 1 2 3 4; do
      : >"$work/source$i.cpp"
      [ "$i" -eq 1 ] || echo ","
      printf '{\n  "directory": "%s",\n  "command": "%s -o source%s.o -c %s",\n  "file": "%s"\n}\n' \
        "$folder" "$compiler" "$i" "$work/source$i.cpp" "$work/source$i.cpp"
    done
    echo "]"
  } >"$folder/compile_commands.json"
}
# Compiles (two at a time) that do not end.
cat >"$work/c++" <<EOF
#!/bin/sh
touch "$work/compile.\$\$.started"
exec sleep 600
EOF
# Compiles that pass at once.
printf '#!/bin/sh\nexit 0\n' >"$work/c++-passes"
chmod +x "$work/c++" "$work/c++-passes"
build_folder "$work/build" "$work/c++"
build_folder "$work/build-passes" "$work/c++-passes"

# Waits for the command (its process PID) to end, for at most 30 s times the
# slowdown; then its exit status must be STATUS, and none of the processes
# the case started may be left (those that are, the command too when it did
# not end, are stopped for the next case).
end_and_check() {
  local what=$1 pid=$2 expected=$3 status left
  if ! wait_until 30 ended "$pid"; then
    fail "$what: still running"
  else
    wait "$pid"
    status=$?
    [ "$status" -eq "$expected" ] || fail "$what: it exited with $status, not $expected"
  fi
  left=$(marked)
  if [ -n "$left" ]; then
    fail "$what: processes left after its end:"
    # shellcheck disable=SC2086
    ps -o pid,ppid,pgid,args -p "$(echo $left | tr ' ' ',')"
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null
  fi
  find "$work" -name '*.started' -delete
}

# Stops the command (its process PID) with SIGNAL once STARTS of its
# processes have said they started; it must end with 128 and the signal's
# number and leave none.
stop_and_check() {
  local what=$1 pid=$2 signal=$3 starts=$4
  if ! wait_until 30 started_count "$starts"; then
    fail "$what: its processes did not start"
  else
    kill "-$signal" "$pid"
  fi
  end_and_check "$what, stopped with SIG$signal" "$pid" $((128 + $(kill -l "$signal")))
}

# Each case's command starts as from a terminal, the signals it is stopped
# with at their default handling (a script's background command would
# ignore SIGINT), with the mark in its environment.
start() {
  env --default-signal=TERM,INT,HUP LARK_STOP_TEST_MARK="$mark" "$@" &
}

# The test command's steps, and a command that ends by itself once its
# processes started; each leaves a process in a group of its own whose
# parent has ended. The one that ends by itself leaves one that ignores
# SIGTERM too.
cat >"$work/steps.sh" <<EOF
( bash "$source_dir/tools/include-check.sh" "$work/build" 2 >"$work/steps-check.log" 2>&1 \\
    && touch "$work/include.ok" ) &
setsid sh -c 'touch "$work/own-group.started"; exec sleep 600' &
bash -c 'setsid sh -c "touch \"$work/orphan.started\"; exec sleep 600" & exit 0'
sh -c 'touch "$work/test-program.started"; exec sleep 600'
EOF
cat >"$work/ends.sh" <<EOF
sh -c 'touch "$work/in-group.started"; exec sleep 600' &
setsid sh -c 'touch "$work/own-group.started"; exec sleep 600' &
bash -c 'setsid sh -c "touch \"$work/orphan.started\"; exec sleep 600" & exit 0'
sh -c 'trap "" TERM; touch "$work/ignores-term.started"; exec sleep 600' &
for i in \$(seq $((30 * slowdown * 10))); do
  [ "\$(find "$work" -name '*.started' | wc -l)" -lt 4 ] || exit 3
  sleep 0.1
done
EOF
# The test command's steps with the include check inside them, which passes
# and ends: the steps go on after it, their other processes (in their group,
# and in a group of their own) still there, and end with status 4.
cat >"$work/nested.sh" <<EOF
sh -c 'exec sleep 600' &
in_group=\$!
setsid sh -c 'exec sleep 600' &
own_group=\$!
bash "$source_dir/tools/include-check.sh" "$work/build-passes" 2 >"$work/nested-check.log" 2>&1 || exit 5
kill -0 "\$in_group" && kill -0 "\$own_group" || exit 6
exit 4
EOF
run_group_of() {
  # shellcheck disable=SC2016
  start bash -c 'source "$1/tools/run-group.sh"; run_group bash "$2" </dev/null' _ "$source_dir" "$1" \
    >"$work/run-group.log" 2>&1
}

for signal in TERM INT HUP; do
  start bash "$source_dir/tools/include-check.sh" "$work/build" 2 >"$work/check.log" 2>&1
  stop_and_check "the include check" $! "$signal" 2

  run_group_of "$work/steps.sh"
  stop_and_check "the test command's steps" $! "$signal" 5
  [ ! -e "$work/include.ok" ] || fail "the test command's steps: the stopped include check left its mark of success"
done

mkdir -p "$work/slow"
printf '#!/bin/sh\nsleep %s\nexec %s "$@"\n' "$slowdown" "$(command -v ps)" >"$work/slow/ps"
chmod +x "$work/slow/ps"
PATH="$work/slow:$PATH" run_group_of "$work/ends.sh"
end_and_check "a command that ends by itself" $! 3

run_group_of "$work/nested.sh"
end_and_check "the test command's steps after the include check inside them passed" $! 4

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "stopped or ended, the include check and the test command's steps left none of their processes, and a run_group inside them stopped only its own"
