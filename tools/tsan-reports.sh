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
# A report counts however it ends: with its SUMMARY line, cut off by the next
# report, or at the end of its log (a program killed while writing it). A
# report cut off is left out only when every stack its kind shows has come
# and starts in the driver: both accesses of a race, the call of a misused
# mutex, each acquisition of a lock-order cycle (and the earlier acquisition
# shown beside each when the log shows those). One cut before that cannot be
# told apart from a report on our code and is printed.
#
# The race check's build has UndefinedBehaviorSanitizer too, whose reports
# ("FILE:LINE:COLUMN: runtime error: ...") go to the same logs: only our code
# is instrumented, so each of them is printed and fails.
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
  # Ends the report: complete when its SUMMARY line came. One cut off is the
  # driver s only when every stack its kind shows came: need of them (the two
  # accesses of a race, the call of a misused mutex), or one for each mutex
  # of a lock cycle, two when the earlier acquisitions are shown. One of
  # another kind (a use after free, say), whose stacks are not counted here,
  # is printed.
  function judge(complete) {
    inside = 0
    byDriverOnly = blamed > 0 && byDriver == blamed
    if (!complete) {
      needed = cycle > 0 ? cycle * (seconds ? 2 : 1) : need
      byDriverOnly = byDriverOnly && needed > 0 && blamed >= needed
      text = text "(the report ends here, without its SUMMARY line)\n"
    }
    if (byDriverOnly) {
      left++
    } else {
      kept++
      printf "%s\n", text
    }
  }
  FNR == 1 && inside { judge(0) }
  /^WARNING: ThreadSanitizer: / {
    if (inside) judge(0)
    inside = 1; text = ""; blamed = 0; byDriver = 0; deciding = 0; first = 1
    need = $0 ~ /ThreadSanitizer: data race/ ? 2 : 0; cycle = 0; seconds = 0
    text = $0 "\n"
    next
  }
  /^[^ ]/ && /runtime error: / {
    if (inside) judge(0)
    inside = 1; text = $0 "\n"; blamed = 0; byDriver = 0; deciding = 0; first = 0
    need = 0; cycle = 0; seconds = 0
    next
  }
  !inside { next }
  {
    text = text $0 "\n"
  }
  /^SUMMARY: (ThreadSanitizer|UndefinedBehaviorSanitizer): / {
    judge(1)
    next
  }
  # A misused mutex: the stack of the call follows the warning at once.
  first && /^    #[0-9]+ / { blame(); need = 1 }
  { first = 0 }
  /^  Cycle in lock order graph: / { cycle = gsub(/=>/, "=>") }
  /^  Mutex M[0-9]+ previously acquired/ { seconds = 1 }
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
    if (inside) judge(0)
    if (left > 0) printf "race check: %d report(s) of the OpenGL driver about itself left out\n", left
    if (kept > 0) {
      printf "race check: %d report(s)\n", kept
      exit 1
    }
  }
' "${logs[@]}"
