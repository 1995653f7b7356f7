#!/usr/bin/env bash
# Every source compiles on its own, as the plain build (no unity build)
# compiles it: a unity build reads sixteen sources as one, so a source that
# uses a class whose header only a neighbour in its batch includes builds
# there and fails in the plain build.
#
#   tools/include-check.sh BUILD-FOLDER [JOBS [UNITY-FOLDER]]
#
# BUILD-FOLDER is a build folder configured without unity builds and with
# -DCMAKE_EXPORT_COMPILE_COMMANDS=ON; nothing in it needs to be built. Each
# of its compile commands runs again with -fsyntax-only (the compiler's whole
# front end, no code), JOBS at a time (default: the number of cores). The
# sources that fail are listed with their first errors, and the command
# fails.
#
# UNITY-FOLDER, when given, is a unity build of the same tree, built and up
# to date (the test command's build-test). The sources it compiled with
# nothing before them are not compiled again: the first source of each of
# its batches (CMake writes a batch as a comment, then an #include of each
# source in turn) and those it keeps out of any batch. Only where the
# compile commands of the two folders give the same compiler the same
# flags, leaving aside the folders' own paths and the flags that decide no
# more than warnings and debugging information.
#
# The sources whose first line of code includes <gtest/gtest.h> read
# GoogleTest precompiled, once for each set of flags that two of them or more
# share: GCC takes a precompiled header for the first #include of a source
# that names it only when it was made with the same flags and macros, and
# otherwise reads the header itself (a copy of GoogleTest's, made to be
# found first). Each source is still compiled with its own flags, as alone.
#
# INCLUDE_CHECK_RECORD, when set, names the record of passes: a line for
# each source that compiled on its own, a key and the source's name. The key
# is a digest of the compilers' own files and versions (of each word before
# the command's first flag: a launcher and the compiler it runs too), the
# source's command and its text as the preprocessor gives it (every header
# it reads, in full), with the paths of the source tree and the build folder
# put aside: the same compiler given the same flags and text gives the same
# verdict, so a source whose key the record holds is not compiled; the
# others are, as above. What the key cannot see (a compile that depends on
# where the tree lies, what preprocessing drops, ...) is in the README's
# section on the test command. The check writes the record anew when it
# ends: the passes it held that are still passes and those it has just seen
# (not one whose files changed between its key and its compile).
#
# INCLUDE_CHECK_NICE_FILE, when set, names a file that holds a niceness:
# each compile (and each preprocessing for a key) starts at the niceness the
# file holds at that moment, so that a caller can run the check at a low
# priority beside other work and give it back its normal priority when that
# work ends (a process cannot raise its own priority once lowered, but each
# compile is a process of its own).
set -Eeuo pipefail
# A step that fails ends the check; it says where (once, not again in each
# subshell it failed in), as the step itself may say nothing.
failed_step() {
  [ "$BASH_SUBSHELL" -gt 0 ] || echo "include check: failed at line $2 of $0 (exit status $1)" >&2
}
trap 'failed_step $? $LINENO' ERR
usage="usage: tools/include-check.sh BUILD-FOLDER [JOBS [UNITY-FOLDER]]"
folder=${1:?$usage}
jobs=${2:-$(nproc)}
unity=${3:-}
commands=$folder/compile_commands.json
if [ ! -s "$commands" ]; then
  echo "include check: $commands is missing (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
  exit 2
fi
if grep -q 'unity_[0-9]*_cxx\.cxx' "$commands"; then
  echo "include check: $folder is a unity build; configure one without it" >&2
  exit 2
fi
if [ -n "$unity" ] && [ ! -s "$unity/compile_commands.json" ]; then
  echo "include check: $unity/compile_commands.json is missing" >&2
  exit 2
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export logs
# The niceness a compile or preprocessing starts at (INCLUDE_CHECK_NICE_FILE).
niceness() {
  local value=0
  if [ -n "${INCLUDE_CHECK_NICE_FILE:-}" ]; then
    value=$(cat "$INCLUDE_CHECK_NICE_FILE" 2>/dev/null || true)
    [[ $value =~ ^[0-9]+$ ]] || value=0
  fi
  printf '%s\n' "$value"
}
export -f niceness
# Work of many processes runs in a process group of its own: stopped
# (SIGTERM, SIGINT, SIGHUP), the check stops it too (tools/run-group.sh).
source "$(dirname "$0")/run-group.sh"

# The folder CMake built in, as its compile commands name it.
binary_dir() {
  local dir=""
  [ ! -e "$1/CMakeCache.txt" ] || dir=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$1/CMakeCache.txt")
  [ -n "$dir" ] || dir=$(cd "$1" && pwd)
  printf '%s\n' "$dir"
}

# What the awk programs below share. entries: CMake writes each entry's
# fields on lines of their own, the command as one JSON string (only \" and
# \\ are escaped in it); one line per entry: its folder, command and source,
# tab-separated. target: the target a command compiles for (from its
# output, CMakeFiles/TARGET.dir/...). flags: the command with the folder's
# own path made @BUILD@, without its output, source, dependency files,
# warnings and debugging information.
common='
  function unescape(s) { gsub(/\\\\/, "\001", s); gsub(/\\"/, "\"", s); gsub(/\001/, "\\", s); return s }
  function value(line) { sub(/^[ \t]*"[a-z]+": "/, "", line); sub(/",?[ \t]*$/, "", line); return unescape(line) }
  function target(command) {
    return match(command, /CMakeFiles\/[^\/ ]+\.dir\//) ? substr(command, RSTART + 11, RLENGTH - 16) : ""
  }
  function flags(command, folder,   i, n, t, out) {
    while (folder != "" && (i = index(command, folder)) > 0)
      command = substr(command, 1, i - 1) "@BUILD@" substr(command, i + length(folder))
    n = split(command, t, /[ \t]+/)
    for (i = 1; i <= n; i++) {
      if (t[i] ~ /^-(o|c|MF|MT|MQ)$/) { i++; continue }
      if (t[i] == "" || t[i] ~ /^-M+D$/ || t[i] ~ /^-g/ || (t[i] ~ /^-W/ && t[i] !~ /^-W[pal],/)) continue
      out = out " " t[i]
    }
    return out
  }
'
entries() {
  awk '
    function unescape(s) { gsub(/\\\\/, "\001", s); gsub(/\\"/, "\"", s); gsub(/\001/, "\\", s); return s }
    function value(line) { sub(/^[ \t]*"[a-z]+": "/, "", line); sub(/",?[ \t]*$/, "", line); return unescape(line) }
    /^[ \t]*"directory": "/ { dir = value($0) }
    /^[ \t]*"command": "/ { command = value($0) }
    /^[ \t]*"file": "/ { print dir "\t" command "\t" value($0) }
  ' "$1"
}

# The sources the unity build compiled with nothing before them: a line for
# each, its target, source and flags, tab-separated. Only those whose object
# is there and not older than the source.
: >"$logs/alone"
if [ -n "$unity" ]; then
  entries "$unity/compile_commands.json" | awk -F'\t' -v folder="$(binary_dir "$unity")" "$common"'
    function first_source(file,   line, source) {
      source = ""
      while ((getline line < file) > 0) {
        if (line ~ /^[ \t]*$/ || line ~ /^[ \t]*\/\// || line ~ /^[ \t]*\/\*.*\*\/[ \t]*$/) continue
        if (line ~ /^#include "[^"]+"[ \t]*$/) { source = line; sub(/^#include "/, "", source); sub(/"[ \t]*$/, "", source) }
        break
      }
      close(file)
      return source
    }
    {
      source = $3
      if (source ~ /\/Unity\/unity_[0-9]+_(cxx\.cxx|c\.c)$/) source = first_source(source)
      if (source == "" || !match($2, / -o [^ ]+/)) next
      object = substr($2, RSTART + 4, RLENGTH - 4)
      if (object !~ /^\//) object = $1 "/" object
      print target($2) "\t" source "\t" flags($2, folder) "\t" object
    }
  ' | while IFS=$'\t' read -r target source flags object; do
    if [ -e "$object" ] && [ ! "$object" -ot "$source" ]; then
      printf '%s\t%s\t%s\n' "$target" "$source" "$flags"
    fi
  done >"$logs/alone"
fi

# One line for each source to compile: its folder, a tab, its command; the
# output and the -c go, -fsyntax-only comes.
entries "$commands" | awk -F'\t' -v folder="$(binary_dir "$folder")" -v logs="$logs" "$common"'
  BEGIN { while ((getline line < (logs "/alone")) > 0) alone[line] = 1 }
  {
    total++
    if ((target($2) "\t" $3 "\t" flags($2, folder)) in alone) { seen++; next }
    command = $2
    sub(/ -o [^ ]+/, "", command); sub(/ -c /, " -fsyntax-only ", command)
    print $1 "\t" command
  }
  END { print total + 0, seen + 0 >(logs "/skipped") }
' >"$logs/list"
read -r total seen <"$logs/skipped"
[ "$total" -gt 0 ] || { echo "include check: no compile commands in $commands" >&2; exit 2; }

# The record of passes. A source's key is a digest of what decides its
# compile: the compilers' own files and versions, its command and its text
# as the preprocessor gives it (every header it reads, in full), with the
# source tree's and the build folder's paths made @SOURCE@ and @BUILD@, so
# that a fresh clone elsewhere finds the same keys. The same compiler given
# the same flags and the same text gives the same verdict: a source whose
# key the record holds is not compiled again. A source whose preprocessing
# fails has no key and is compiled. Each line of the list gets a third and
# a fourth field: the key (or -) and the source's name in the record (its
# path in the source tree).
recorded=0
: >"$logs/passed"
if [ -n "${INCLUDE_CHECK_RECORD:-}" ]; then
  source_root=""
  [ ! -e "$folder/CMakeCache.txt" ] || source_root=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$folder/CMakeCache.txt")
  build_root=$(binary_dir "$folder")
  # A path as a sed pattern, and the sed program that names the two folders.
  sed_quote() { printf '%s' "$1" | sed 's/[][\\.*^$|/]/\\&/g'; }
  key_sed="s/$(sed_quote "$build_root")/@BUILD@/g"
  [ -z "$source_root" ] || key_sed="$key_sed;s/$(sed_quote "$source_root")/@SOURCE@/g"
  # The compilers: each word of a command before its first flag, the
  # compiler or a launcher and the compiler it runs (CXX="ccache c++").
  compiler_id=$(cut -f 2 "$logs/list" | awk '{ for (i = 1; i <= NF && $i !~ /^-/; i++) print $i }' | sort -u \
    | while read -r compiler; do
    printf '%s\n' "$compiler"
    "$compiler" --version 2>&1 | head -n 1
    for part in "$compiler" "$("$compiler" -print-prog-name=cc1plus 2>/dev/null)" "$("$compiler" -print-prog-name=cc1 2>/dev/null)"; do
      part=$(command -v "$part" 2>/dev/null || printf '%s' "$part")
      [ ! -f "$part" ] || sha256sum <"$(readlink -f "$part")"
    done
  done | sha256sum | cut -c1-64)
  export key_sed compiler_id
  # The key of a source: its folder and its -fsyntax-only command; nothing
  # printed when its preprocessing fails.
  include_key() {
    local dir=$1 command=$2
    command=$(printf '%s' "$command" | sed -E 's/ -(MT|MF|MQ) [^ ]+//g; s/ -M+D( |$)/\1/g')
    command=${command/ -fsyntax-only / -E }
    ( set -o pipefail
      { printf '%s\n%s\n' "$compiler_id" "$command"; (cd "$dir" && eval "nice -n $(niceness) $command") 2>/dev/null; } \
        | sed "$key_sed" | sha256sum | cut -c1-64 )
  }
  export -f include_key
  key_one() {
    local line=$1 index dir command key
    index=${line%%$'\t'*}; line=${line#*$'\t'}
    dir=${line%%$'\t'*}; command=${line#*$'\t'}
    key=$(include_key "$dir" "$command") || key="-"
    printf '%s\t%s\n' "$index" "$key" >"$logs/key.$index"
  }
  export -f key_one
  # The record's keys: the first field of each line but comments.
  if [ -e "$INCLUDE_CHECK_RECORD" ]; then
    awk '$1 !~ /^#/ && NF >= 2 { print $1 }' "$INCLUDE_CHECK_RECORD" >"$logs/record"
  else
    : >"$logs/record"
  fi
  awk '{ print NR "\t" $0 }' "$logs/list" | tr '\n' '\0' >"$logs/keys0"
  touch "$logs/keys.start"
  run_group xargs -0 -a "$logs/keys0" -P "$jobs" -I{} bash -c 'key_one "$1"' _ {} </dev/null
  find "$logs" -name 'key.*' -exec cat {} + | sort -n >"$logs/keys"
  # Sources whose key the record holds go to the passes; the others stay to
  # be compiled, with their key and name.
  awk -F'\t' -v logs="$logs" -v root="$source_root" '
    BEGIN {
      while ((getline line < (logs "/record")) > 0) record[line] = 1
      while ((getline line < (logs "/keys")) > 0) { split(line, f, "\t"); key[f[1]] = f[2] }
    }
    {
      k = (NR in key) ? key[NR] : "-"
      n = split($2, t, " "); source = t[n]
      if (root != "" && index(source, root "/") == 1) source = substr(source, length(root) + 2)
      if (k != "-" && (k in record)) {
        print k " " source >>(logs "/passed")
        recorded++
        next
      }
      print $1 "\t" $2 "\t" k "\t" source
    }
    END { print recorded + 0 >(logs "/recorded") }
  ' "$logs/list" >"$logs/list.keyed"
  mv "$logs/list.keyed" "$logs/list"
  read -r recorded <"$logs/recorded"
fi

# GoogleTest precompiled: the sources whose first line of code (after
# comments and blank lines) is #include <gtest/gtest.h>, grouped by their
# commands less the source.
awk -F'\t' '
  function first_code(file,   line, code, inside, i) {
    code = ""; inside = 0
    while ((getline line < file) > 0) {
      if (inside) { if ((i = index(line, "*/")) == 0) continue; line = substr(line, i + 2); inside = 0 }
      while ((i = index(line, "/*")) > 0) {
        rest = substr(line, i + 2)
        if ((j = index(rest, "*/")) == 0) { line = substr(line, 1, i - 1); inside = 1; break }
        line = substr(line, 1, i - 1) " " substr(rest, j + 2)
      }
      sub(/\/\/.*/, "", line); gsub(/^[ \t]+|[ \t]+$/, "", line)
      if (line != "") { code = line; break }
    }
    close(file)
    return code
  }
  {
    n = split($2, t, " ")
    if (first_code(t[n]) ~ /^#[ \t]*include[ \t]*<gtest\/gtest\.h>$/) { prefix = $2; sub(/ [^ ]+$/, "", prefix); print NR "\t" $1 "\t" prefix }
  }
' "$logs/list" >"$logs/gtest"
cut -f 2- "$logs/gtest" | sort | uniq -c | while read -r count line; do
  [ "$count" -ge 2 ] || continue
  dir=${line%%$'\t'*}
  prefix=${line#*$'\t'}
  pch="$logs/pch/$(printf '%s' "$line" | md5sum | cut -c1-16)"
  # The header as the compiler finds it with these flags: precompiled only
  # when that is in a folder of system headers, as the copy's is.
  header=$( (cd "$dir" && eval "${prefix/ -fsyntax-only/} -x c++ -E -H -o /dev/null -" <<<'#include <gtest/gtest.h>') 2>&1 \
    | awk '/^\. / && !found { print $2; found = 1 }')
  [ -n "$header" ] || continue
  header_folder=$(dirname "$(dirname "$header")")
  [[ " $prefix " != *" -I$header_folder "* && " $prefix " != *" -I $header_folder "* ]] || continue
  mkdir -p "$pch/gtest"
  cp "$header" "$pch/gtest/gtest.h"
  if (cd "$dir" && eval "${prefix/ -fsyntax-only/} -isystem $pch -x c++-header $pch/gtest/gtest.h -o $pch/gtest/gtest.h.gch") \
       >"$pch.log" 2>&1; then
    printf '%s\t%s\n' "$line" "$pch" >>"$logs/pch.list"
  fi
done
if [ -s "$logs/pch.list" ]; then
  awk -F'\t' -v OFS='\t' -v logs="$logs" '
    BEGIN {
      while ((getline line < (logs "/pch.list")) > 0) { split(line, f, "\t"); pch[f[1] "\t" f[2]] = f[3] }
      while ((getline line < (logs "/gtest")) > 0) { split(line, f, "\t"); gtest[f[1]] = f[2] "\t" f[3] }
    }
    {
      if ((NR in gtest) && (gtest[NR] in pch)) { n = index($2, " "); $2 = substr($2, 1, n) "-isystem " pch[gtest[NR]] substr($2, n) }
      print
    }
  ' "$logs/list" >"$logs/list.pch"
  mv "$logs/list.pch" "$logs/list"
fi

# A line of the list: its folder and command, and with a record, the key and
# the source's name in it. A
# pass goes to the record when none of the files it read (the compiler
# lists them) changed since the keys were made: what it compiled is what
# its key was made of.
check_one() {
  local line=$1 dir command key="-" recorded_as="" name source deps
  dir=${line%%$'\t'*}
  command=${line#*$'\t'}
  if [[ $command == *$'\t'* ]]; then
    IFS=$'\t' read -r command key recorded_as <<<"$command"
  fi
  name=$(printf '%s' "$command" | md5sum | cut -c1-16)
  source=${command##* }
  [ "$key" = "-" ] || command="${command% *} -MD -MF $logs/$name.d $source"
  if ! (cd "$dir" && eval "nice -n $(niceness) $command") >"$logs/$name.log" 2>&1; then
    { printf '%s\n' "$source"; head -n 20 "$logs/$name.log"; echo; } >"$logs/$name.failed"
  elif [ "$key" != "-" ] && [ -s "$logs/$name.d" ]; then
    mapfile -t deps < <(sed -e 's/\\$//' -e '1s/^[^:]*://' "$logs/$name.d" | tr -s ' \t' '\n' \
      | grep -v -e '^$' -e "^$logs/")
    if [ "${#deps[@]}" -gt 0 ] && [ -z "$(cd "$dir" && find "${deps[@]}" -maxdepth 0 -newer "$logs/keys.start" -print -quit 2>&1)" ]; then
      printf '%s %s\n' "$key" "$recorded_as" >"$logs/$name.pass"
    fi
  fi
}
export -f check_one
tr '\n' '\0' <"$logs/list" >"$logs/list0"
run_group xargs -0 -a "$logs/list0" -P "$jobs" -I{} bash -c 'check_one "$1"' _ {} </dev/null

# The record, new: the passes it held that are still passes, and those of
# this check; each line a key and its source, in the order of the sources.
# Written whether or not the check passed: each of its lines is a pass.
if [ -n "${INCLUDE_CHECK_RECORD:-}" ]; then
  {
    echo "# The sources that compiled on their own, by key (tools/include-check.sh)."
    echo "# Written by the test command: commit it with the change that moved it."
    find "$logs" -name '*.pass' -exec cat {} + | cat "$logs/passed" - | LC_ALL=C sort -k 2,2 -k 1,1 -u
  } >"$INCLUDE_CHECK_RECORD.$$"
  mv "$INCLUDE_CHECK_RECORD.$$" "$INCLUDE_CHECK_RECORD"
fi

failed=$(find "$logs" -name '*.failed' | wc -l)
if [ "$failed" -gt 0 ]; then
  echo "include check: $failed of $total sources do not compile on their own:"
  cat "$logs"/*.failed
  exit 1
fi
known=()
[ "$seen" -eq 0 ] || known+=("$seen of them as the unity build compiled them")
[ "$recorded" -eq 0 ] || known+=("$recorded as the record of passes holds them")
if [ "${#known[@]}" -eq 2 ]; then
  echo "include check: all $total sources compile on their own (${known[0]}, ${known[1]})"
elif [ "${#known[@]}" -eq 1 ]; then
  echo "include check: all $total sources compile on their own (${known[0]})"
else
  echo "include check: all $total sources compile on their own"
fi
