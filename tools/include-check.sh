#!/usr/bin/env bash
# Every source compiles on its own, as the plain build (no unity build)
# compiles it: a unity build reads sixteen sources as one, so a source that
# uses a class whose header only a neighbour in its batch includes builds
# there and fails in the plain build.
#
#   tools/include-check.sh BUILD-FOLDER [JOBS]
#
# BUILD-FOLDER is a build folder configured without unity builds and with
# -DCMAKE_EXPORT_COMPILE_COMMANDS=ON; nothing in it needs to be built. Each
# of its compile commands runs again with -fsyntax-only (the compiler's whole
# front end, no code), JOBS at a time (default: the number of cores). The
# sources that fail are listed with their first errors, and the command
# fails.
#
# INCLUDE_CHECK_NICE_FILE, when set, names a file that holds a niceness:
# each compile starts at the niceness the file holds at that moment, so that
# a caller can run the check at a low priority beside other work and give it
# back its normal priority when that work ends (a process cannot raise its
# own priority once lowered, but each compile is a process of its own).
set -euo pipefail
folder=${1:?usage: tools/include-check.sh BUILD-FOLDER [JOBS]}
jobs=${2:-$(nproc)}
commands=$folder/compile_commands.json
if [ ! -s "$commands" ]; then
  echo "include check: $commands is missing (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 2
fi
if grep -q 'unity_[0-9]*_cxx\.cxx' "$commands"; then
  echo "include check: $folder is a unity build; configure one without it" >&2
  exit 2
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One line per source: its folder, a tab, its command. CMake writes each
# entry's fields on lines of their own, the command as one JSON string (only
# \" and \\ are escaped in it); the output and the -c go, -fsyntax-only comes.
awk '
  function unescape(s) { gsub(/\\\\/, "\001", s); gsub(/\\"/, "\"", s); gsub(/\001/, "\\", s); return s }
  /^[ \t]*"directory": "/ { d = $0; sub(/^[ \t]*"directory": "/, "", d); sub(/",?[ \t]*$/, "", d); dir = unescape(d) }
  /^[ \t]*"command": "/ {
    c = $0; sub(/^[ \t]*"command": "/, "", c); sub(/",?[ \t]*$/, "", c); c = unescape(c)
    sub(/ -o [^ ]+/, "", c); sub(/ -c /, " -fsyntax-only ", c)
    print dir "\t" c
  }
' "$commands" >"$logs/list"
total=$(wc -l <"$logs/list")
[ "$total" -gt 0 ] || { echo "include check: no compile commands in $commands" >&2; exit 2; }

export logs
check_one() {
  local line=$1 dir command name
  dir=${line%%$'\t'*}
  command=${line#*$'\t'}
  name=$(printf '%s' "$command" | md5sum | cut -c1-16)
  local niceness=0
  if [ -n "${INCLUDE_CHECK_NICE_FILE:-}" ]; then
    niceness=$(cat "$INCLUDE_CHECK_NICE_FILE" 2>/dev/null || true)
    [[ $niceness =~ ^[0-9]+$ ]] || niceness=0
  fi
  if ! (cd "$dir" && eval "nice -n $niceness $command") >"$logs/$name.log" 2>&1; then
    { printf '%s\n' "${command##* }"; head -n 20 "$logs/$name.log"; echo; } >"$logs/$name.failed"
  fi
}
export -f check_one
# In a process group of their own: stopped (SIGTERM, SIGINT, SIGHUP), the
# check stops its compiles too (tools/run-group.sh).
source "$(dirname "$0")/run-group.sh"
tr '\n' '\0' <"$logs/list" >"$logs/list0"
run_group xargs -0 -a "$logs/list0" -P "$jobs" -I{} bash -c 'check_one "$1"' _ {} </dev/null

failed=$(find "$logs" -name '*.failed' | wc -l)
if [ "$failed" -gt 0 ]; then
  echo "include check: $failed of $total sources do not compile on their own:"
  cat "$logs"/*.failed
  exit 1
fi
echo "include check: all $total sources compile on their own"
