#!/usr/bin/env bash
# The stage sweep: every stage of every level played by every scripted
# player (tests/level/StagesWonByPlayTest.cpp), with several sets of seeds,
# a few processes at a time and at low priority, then one table of the
# scores (README, "Stage goals").
#
#   tools/stage-sweep.sh [build folder] [log folder]
#
# The build folder holds bin/tests_level (default build-test); the logs go
# to the log folder (default <build folder>/stage-sweep), one per case and
# stage. Environment: JOBS processes at once (default 4), SEEDS sets of
# seeds (default 4), CASES a grep pattern of the cases to run (default all),
# SUMMARY_ONLY=1 summarises the logs already there without playing.
set -euo pipefail
build=${1:-build-test}
logs=${2:-$build/stage-sweep}
jobs=${JOBS:-4}
seeds=${SEEDS:-4}
program=$build/bin/tests_level
mkdir -p "$logs"

if [ "${SUMMARY_ONLY:-0}" != 1 ]; then
  cases=$("$program" --gtest_also_run_disabled_tests --gtest_filter='StagesWonByPlayTest.DISABLED_Every*' \
    --gtest_list_tests | sed -n 's/^  //p' | grep -E "${CASES:-.}")
  for c in $cases; do
    for stage in 0 1 2 3 4 5 6 7 8 9; do echo "$c $stage"; done
  done | xargs -P "$jobs" -L 1 sh -c '
    LARK_STAGE=$2 LARK_STAGE_SEEDS='"$seeds"' nice -n 10 '"$program"' --gtest_also_run_disabled_tests \
      --gtest_filter=StagesWonByPlayTest.$1 > '"$logs"'/$1.$2.log 2>&1 || true' sh
fi

# One row per level and stage: the goals the rule gives (README, "Stage
# goals"), then each player's lowest to highest score (its shifts not over,
# if any, in brackets).
cat "$logs"/*.log | awk '
  function floor50(x) { return int(x / 50 + 1e-9) * 50 }
  /^\[ stage    \]/ {
    match($0, /Level_[0-9]+ stage [0-9]+ \([a-z]+, [a-z-]+\)/); key = substr($0, RSTART, RLENGTH)
    if ($0 ~ /shift not over|did not start/) stuck[key]++
  }
  /^\[ scores   \]/ {
    match($0, /Level_[0-9]+ stage [0-9]+ \([a-z]+, [a-z-]+\)/); key = substr($0, RSTART, RLENGTH)
    match($0, /lowest [0-9]+/); low[key] = substr($0, RSTART + 7, RLENGTH - 7)
    match($0, /highest [0-9]+/); high[key] = substr($0, RSTART + 8, RLENGTH - 8)
  }
  function lowest(l, s, who) { key = sprintf("Level_%02d stage %d (%s)", l, s, who); return (key in low) ? low[key] : -1 }
  END {
    n = split("normal, human-paced|normal, instant|hard, instant|normal, novice|hard, human-paced", who, "|")
    printf "| level | stage | goal | expert | hard goal | hard expert |"
    for (i = 1; i <= n; ++i) printf " %s |", who[i]
    printf "\n| --- | --- | --- | --- | --- | --- |"
    for (i = 1; i <= n; ++i) printf " --- |"
    printf "\n"
    for (l = 0; l <= 4; ++l) {
      # The rule: each stage its own value, then no goal or expert score
      # above a later stage'"'"'s, so that neither falls from one stage to the
      # next.
      for (s = 0; s <= 9; ++s) {
        H = lowest(l, s, who[1]); I = lowest(l, s, who[2]); Ih = lowest(l, s, who[3])
        goal[s] = H < 0 ? -1 : floor50((0.40 + 0.02 * l) * H)
        expert[s] = I < 0 ? -1 : floor50(0.9 * I)
        hardCap[s] = Ih < 0 ? -1 : floor50(Ih / 1.3)
      }
      for (s = 8; s >= 0; --s) {
        if (goal[s + 1] >= 0 && goal[s] > goal[s + 1]) goal[s] = goal[s + 1]
        if (expert[s + 1] >= 0 && expert[s] > expert[s + 1]) expert[s] = expert[s + 1]
        if (hardCap[s + 1] >= 0 && hardCap[s] > hardCap[s + 1]) hardCap[s] = hardCap[s + 1]
      }
      for (s = 0; s <= 9; ++s) {
        hard = goal[s] < 0 ? -1 : floor50(1.15 * goal[s])
        if (hardCap[s] >= 0 && hard > hardCap[s]) hard = hardCap[s]
        row = sprintf("| %d | %d | %s | %s | %s | %s |", l, s, goal[s] < 0 ? "" : goal[s], expert[s] < 0 ? "" : expert[s],
                      hard < 0 ? "" : hard, expert[s] < 0 ? "" : floor50(1.1 * expert[s]))
        any = 0
        for (i = 1; i <= n; ++i) {
          key = sprintf("Level_%02d stage %d (%s)", l, s, who[i])
          cell = (key in low) ? low[key] " to " high[key] : ""
          if (key in stuck) cell = cell " (" stuck[key] " not over)"
          if (key in low) any = 1
          row = row " " cell " |"
        }
        if (any) print row
      }
    }
  }'
