#!/usr/bin/env bash
# The include check's record of passes (tools/include-check.sh with
# INCLUDE_CHECK_RECORD), on a small tree of two sources built with the real
# compiler:
# - a first check compiles both and records them; a second compiles none;
# - a copy of the tree in another folder (a fresh clone elsewhere) finds the
#   same keys and compiles none;
# - a source that no longer compiles on its own fails the check though the
#   record holds a pass of its former text, and so does one whose header is
#   gone (no key at all); the record then holds no pass of theirs;
# - other flags make other keys: both are compiled again;
# - a pass whose header changed between its key and its compile is not
#   recorded;
# - another compiler behind the same launcher makes other keys.
#
#   tests/IncludeCheckRecord.sh SOURCE-DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A tree: names.cpp and counts.cpp, each with its header, in a library.
make_tree() {
  mkdir -p "$1"
  cat >"$1/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(record_check CXX)
add_library(parts STATIC names.cpp counts.cpp)
EOF
  printf '#include <string>\nstd::string Name();\n' >"$1/names.h"
  printf '#include "names.h"\nstd::string Name() { return "Ann"; }\n' >"$1/names.cpp"
  printf '#include <vector>\nstd::vector<int> Counts();\n' >"$1/counts.h"
  printf '#include "counts.h"\nstd::vector<int> Counts() { return {1, 2}; }\n' >"$1/counts.cpp"
}
# configure TREE BUILD-FOLDER [FLAG ...]
configure() {
  local tree=$1 build=$2
  shift 2
  cmake -S "$tree" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
}

# Runs the check on BUILD-FOLDER with RECORD; then STATUS must be its exit status,
# its output must hold SAYS, and the record's passes must be those of
# RECORDED (the sources' names, space-separated, in order).
check() {
  local what=$1 build=$2 record=$3 status=$4 says=$5 recorded=$6 got passes
  INCLUDE_CHECK_RECORD=$record bash "$source_dir/tools/include-check.sh" "$build" 2 >"$work/out" 2>&1
  got=$?
  [ "$got" -eq "$status" ] || fail "$what: exit status $got, not $status"
  grep -qF -- "$says" "$work/out" || fail "$what: the check did not say \"$says\""
  passes=$(awk '$1 !~ /^#/ { printf "%s%s", sep, $2; sep = " " }' "$record" 2>/dev/null)
  [ "$passes" = "$recorded" ] || fail "$what: the record holds \"$passes\", not \"$recorded\""
  [ "$failures" -eq 0 ] || { echo "--- the check said:"; cat "$work/out"; }
}

make_tree "$work/a"
configure "$work/a" "$work/a/build"
check "first check" "$work/a/build" "$work/record" 0 \
  "all 2 sources compile on their own" "counts.cpp names.cpp"
grep -q "record" "$work/out" && fail "first check: it said a source was recorded before any was"
check "second check" "$work/a/build" "$work/record" 0 \
  "(2 as the record of passes holds them)" "counts.cpp names.cpp"

# The copy's build folder is outside its tree, as a build folder can be.
cp -r "$work/a" "$work/clone"
rm -rf "$work/clone/build"
configure "$work/clone" "$work/clone-build"
cp "$work/record" "$work/clone-record"
check "a copy elsewhere" "$work/clone-build" "$work/clone-record" 0 \
  "(2 as the record of passes holds them)" "counts.cpp names.cpp"

printf '#include <cstddef>\nstd::size_t Count();\nstd::vector<int> Counts();\n' >"$work/a/counts.h"
check "a header no longer includes what its source uses" "$work/a/build" "$work/record" 1 \
  "1 of 2 sources do not compile on their own" "names.cpp"
grep -q "counts.cpp" "$work/out" || fail "the failing source is not named"
printf '#include "gone.h"\nstd::string Name() { return "Ann"; }\n' >"$work/a/names.cpp"
check "a header that is gone" "$work/a/build" "$work/record" 1 \
  "2 of 2 sources do not compile on their own" ""

# The tree as it was, and the record of both its passes, but other flags.
make_tree "$work/a"
configure "$work/a" "$work/a/build" -DCMAKE_CXX_FLAGS=-DOTHER_FLAGS
cp "$work/clone-record" "$work/record"
check "other flags" "$work/a/build" "$work/record" 0 \
  "all 2 sources compile on their own" "counts.cpp names.cpp"
grep -q "record" "$work/out" && fail "other flags: a source compiled with them was taken as recorded"

# A compiler that changes names.h as it compiles names.cpp (not as it
# preprocesses it for its key).
cat >"$work/c++" <<EOF
#!/bin/sh
case " \$* " in
  *" -fsyntax-only "*names.cpp*) [ -z "\${TOUCH_AT_COMPILE:-}" ] || touch "\$TOUCH_AT_COMPILE" ;;
esac
exec c++ "\$@"
EOF
chmod +x "$work/c++"
make_tree "$work/changing"
configure "$work/changing" "$work/changing/build" "-DCMAKE_CXX_COMPILER=$work/c++"
TOUCH_AT_COMPILE=$work/changing/names.h check "a header changed meanwhile" "$work/changing/build" "$work/changing-record" 0 \
  "all 2 sources compile on their own" "counts.cpp"

# A launcher and the compiler after it, as CXX="ccache c++" gives them; then
# another compiler in its place, which rejects names.cpp.
printf '#!/bin/sh\nexec "$@"\n' >"$work/launcher"
printf '#!/bin/sh\nexec c++ "$@"\n' >"$work/behind"
chmod +x "$work/launcher" "$work/behind"
make_tree "$work/launched"
CXX="$work/launcher $work/behind" configure "$work/launched" "$work/launched/build"
check "a compiler behind a launcher" "$work/launched/build" "$work/launched-record" 0 \
  "all 2 sources compile on their own" "counts.cpp names.cpp"
cat >"$work/behind" <<'EOF'
#!/bin/sh
case " $* " in
  *" -fsyntax-only "*names.cpp*) echo "names.cpp: rejected" >&2; exit 1 ;;
esac
exec c++ "$@"
EOF
check "another compiler behind the launcher" "$work/launched/build" "$work/launched-record" 1 \
  "1 of 2 sources do not compile on their own" "counts.cpp"

[ "$failures" -eq 0 ] || exit 1
echo "the include check's record: all cases hold"
