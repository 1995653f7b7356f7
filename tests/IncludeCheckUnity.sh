#!/usr/bin/env bash
# The include check (tools/include-check.sh) beside a unity build of the same
# tree, on a small tree of two sources in one batch, built with the real
# compiler:
# - the batch's object up to date: its first source is not compiled again;
# - the object missing, or older than that source (the last, and only, entry
#   of the unity build's compile commands): the source is compiled, and the
#   check passes;
# - a step of the check that fails without a word (here the stand-in of a
#   tool it runs): the check fails and says where.
#
#   tests/IncludeCheckUnity.sh SOURCE-DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

cat >"$work/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(unity_check CXX)
add_library(parts STATIC names.cpp counts.cpp)
EOF
printf '#include <string>\nstd::string Name() { return "Ann"; }\n' >"$work/names.cpp"
printf '#include <vector>\nstd::vector<int> Counts() { return {1, 2}; }\n' >"$work/counts.cpp"
{ cmake -S "$work" -B "$work/unity" -G "Unix Makefiles" -DCMAKE_UNITY_BUILD=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    && cmake --build "$work/unity" \
    && cmake -S "$work" -B "$work/plain" -G "Unix Makefiles" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON; } \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
object=$(find "$work/unity" -name 'unity_0_cxx.cxx.o')
[ -n "$object" ] || { echo "the unity build made no batch object"; exit 1; }
cp -p "$object" "$work/object"

# What is done to the batch's object (or to the tree), whether its first
# source counts as compiled by the unity build, the check's exit status, what
# it says. A stand-in named in the fourth column comes first on the PATH and
# fails without a word.
cases="up to date|yes|0|all 2 sources compile on their own (1 of them as the unity build compiled them)|
missing|no|0|all 2 sources compile on their own|
older than its source|no|0|all 2 sources compile on their own|
up to date|yes|1|include check: failed at line|uniq"
while IFS='|' read -r state spared status says standin; do
  what="the batch's object $state${standin:+, $standin failing}"
  cp -p "$work/object" "$object"
  case $state in
    missing) rm "$object" ;;
    older*) touch -d '2000-01-01' "$object" ;;
  esac
  path=$PATH
  if [ -n "$standin" ]; then
    mkdir -p "$work/standin"
    printf '#!/bin/sh\nexit 1\n' >"$work/standin/$standin"
    chmod +x "$work/standin/$standin"
    path=$work/standin:$PATH
  fi
  before=$failures
  PATH=$path bash "$source_dir/tools/include-check.sh" "$work/plain" 2 "$work/unity" >"$work/out" 2>&1
  got=$?
  rm -rf "$work/standin"
  [ "$got" -eq "$status" ] || fail "$what: exit status $got, not $status"
  grep -qF -- "$says" "$work/out" || fail "$what: the check did not say \"$says\""
  if [ "$spared" = no ] && grep -q "unity build" "$work/out"; then
    fail "$what: the source was taken as compiled by the unity build"
  fi
  [ "$failures" -eq "$before" ] || { echo "--- the check said:"; cat "$work/out"; }
done <<<"$cases"

[ "$failures" -eq 0 ] || exit 1
echo "the include check beside a unity build: all cases hold"
