#!/usr/bin/env bash
# The race check's judge: reads the ThreadSanitizer logs given (the race
# check writes them with log_path, halt_on_error=0 and exitcode=0), leaves
# out the reports that the software OpenGL driver makes of itself, prints
# every other report and fails when there is one.
#
# Mesa's drivers (*_dri.so) are not instrumented: ThreadSanitizer sees only
# their calls into the C library, not their atomics and futexes, and so takes
# their own locks, condition variables and memory for races and misused
# mutexes. A report is left out only when every stack it blames starts in
# such a driver: both accesses of a race (below the sanitizer's own
# interceptor frames), the call of a misused mutex, each acquisition of a
# lock-order cycle. A race on our memory whose other side runs in the driver
# (a buffer handed to OpenGL, say) starts in our code on one side and is
# reported.
#
# Usage: tools/tsan-reports.sh LOG...   (no log at all: nothing reported)
set -euo pipefail
logs=()
for log in "$@"; do
  [ -f "$log" ] && logs+=("$log")
done
[ "${#logs[@]}" -gt 0 ] || exit 0
awk '
  function driver(module) { return module ~ /_dri\.so$/ }
  # Begins a stack the report blames; its first frame outside the
  # sanitizer decides whose it is.
  function blame() { blamed++; deciding = 1 }
  /^WARNING: ThreadSanitizer: / {
    inside = 1; text = ""; blamed = 0; byDriver = 0; deciding = 0; first = 1
    text = $0 "\n"
    next
  }
  !inside { next }
  {
    text = text $0 "\n"
  }
  /^SUMMARY: ThreadSanitizer: / {
    inside = 0
    if (blamed > 0 && byDriver == blamed) {
      left++
    } else {
      kept++
      printf "%s\n", text
    }
    next
  }
  # A misused mutex: the stack of the call follows the warning at once.
  first && /^    #[0-9]+ / { blame() }
  { first = 0 }
  /^  (Read|Write|Atomic|Previous) / || /^  Mutex M[0-9]+ (acquired here|previously acquired)/ { blame(); next }
  deciding && /^    #[0-9]+ / {
    module = ""
    if (match($0, /\([^ ()]+\+0x[0-9a-f]+\)/)) {
      module = substr($0, RSTART + 1, RLENGTH - 2)
      sub(/\+0x[0-9a-f]+$/, "", module)
    }
    # The sanitizer s interceptors: in our program, without a source line.
    if (module !~ /\.so/ && $0 ~ /<null> \(/) next
    if (driver(module)) byDriver++
    deciding = 0
    next
  }
  # A stack of sanitizer frames only, or none restored: not the driver s.
  deciding { deciding = 0 }
  END {
    if (left > 0) printf "race check: %d report(s) of the OpenGL driver about itself left out\n", left
    if (kept > 0) {
      printf "race check: %d report(s)\n", kept
      exit 1
    }
  }
' "${logs[@]}"
