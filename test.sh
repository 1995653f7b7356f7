#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit
# and integration tests (window tests under Xvfb), then each fuzz target
# briefly over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j "$jobs"

# A private X server for the tests that open a window; Xvfb picks a free
# display number and writes it to the file.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
if [ -s "$display_file" ]; then
  export DISPLAY=":$(head -n1 "$display_file")"
fi

status=0
if [ -z "${DISPLAY:-}" ] || [ ! -s "$display_file" ]; then
  echo "Xvfb did not start: the window and OpenGL tests cannot run"
  status=1
fi
(cd build-test && ctest --output-on-failure -j "$jobs") || status=1

# Fuzz targets: a short run over the seed corpus of each.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARK_FUZZ=ON
cmake --build build-fuzz -j "$jobs"
fuzz_pass=0
fuzz_fail=0
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  mkdir -p build-fuzz/artifacts
  if "$target" -max_total_time="${FUZZ_SECONDS:-10}" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix=build-fuzz/artifacts/"$name"- -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    fuzz_pass=$((fuzz_pass + 1))
    echo "fuzz $name: ok"
  else
    fuzz_fail=$((fuzz_fail + 1))
    echo "fuzz $name: FAILED"
    tail -n 40 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
echo "fuzz: $fuzz_pass passed, $fuzz_fail failed"
[ "$fuzz_fail" -eq 0 ] || status=1
exit $status
