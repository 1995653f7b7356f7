# Sourced by the scripts that start long work of many processes (the test
# command, the include check). run_group COMMAND [ARG ...] runs the command
# in a process group of its own and waits for it; it returns the command's
# status. Nothing the command started outlives it: what is left of its group
# when it ends (a process a test left behind) is stopped. A SIGTERM, SIGINT
# or SIGHUP to the caller meanwhile stops the whole group at once, and the
# caller exits with 128 and the signal's number (143, 130, 129).
#
# To stop the group: each process in it, and each descended from one of
# them in a group of its own (ninja runs each compile so), gets SIGTERM;
# whatever is still there 10 s later gets SIGKILL. Ctrl+C in a terminal
# reaches the caller alone (the group is not the terminal's), which stops
# the group as above.
#
# The command's standard input is the caller's: a command in a group of its
# own that reads a terminal is stopped by it, so give it </dev/null when the
# caller may have one.

run_group_leader=""

# The processes of the group and those descended from them, one number a
# line; zombies left out.
run_group_members() {
  ps -e -o pid=,ppid=,pgid=,stat= | awk -v group="$1" '
    $4 !~ /^Z/ { parent[$1] = $2; in_group[$1] = ($3 == group) }
    END {
      do {
        grew = 0
        for (p in parent)
          if (!(p in member) && (in_group[p] || parent[p] in member)) { member[p] = 1; grew = 1 }
      } while (grew)
      for (p in member) print p
    }'
}

run_group_stop() {
  trap '' TERM INT HUP
  local leader=$run_group_leader signal members sent pid i
  [ -n "$leader" ] || return 0
  for signal in TERM KILL; do
    sent=" "
    for i in $(seq 100); do
      members=$(run_group_members "$leader")
      [ -n "$members" ] || break
      # Each once, those that started since the last look too.
      for pid in $members; do
        [[ $sent == *" $pid "* ]] && continue
        kill "-$signal" "$pid" 2>/dev/null || true
        sent+="$pid "
      done
      sleep 0.1
    done
    [ -n "$members" ] || break
  done
  wait "$leader" 2>/dev/null || true
  run_group_leader=""
}

run_group() {
  local status=0
  trap 'run_group_stop; exit 143' TERM
  trap 'run_group_stop; exit 130' INT
  trap 'run_group_stop; exit 129' HUP
  # Job control gives the background job a process group of its own (the
  # shell sets it on both sides of the fork, so no signal can come before
  # it); it is on only while the job starts.
  set -m
  "$@" &
  run_group_leader=$!
  set +m
  wait "$run_group_leader" || status=$?
  run_group_stop
  trap - TERM INT HUP
  return "$status"
}
