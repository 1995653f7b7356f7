# Sourced by the scripts that start long work of many processes (the test
# command, the include check). run_group COMMAND [ARG ...] runs the command
# in a process group of its own and waits for it; it returns the command's
# status. Nothing the command started outlives it: what is left of it when
# it ends (a process a test left behind) is stopped. A SIGTERM, SIGINT or
# SIGHUP to the caller meanwhile stops all of it at once, and the caller
# exits with 128 and the signal's number (143, 130, 129).
#
# What the command started: each process in its group, each descended from
# one of them (ninja runs each compile in a group of its own), and each that
# carries the mark run_group gives the command, a variable of its own in the
# environment, which every process it starts inherits (one that put itself
# in a group of its own and whose parent has ended is found so). Out of
# reach: a process that left the group, whose parent has ended and which
# was started with an environment without the mark (env -i, su -, sudo with
# its own environment), or whose environment the caller may not read (that
# of another user or of a set-user-ID program, when the caller is not root).
#
# To stop them: each gets SIGTERM; whatever is still there 10 s later gets
# SIGKILL. Ctrl+C in a terminal reaches the caller alone (the group is not
# the terminal's), which stops them as above.
#
# The command's standard input is the caller's: a command in a group of its
# own that reads a terminal is stopped by it, so give it </dev/null when the
# caller may have one.

run_group_leader=""
run_group_mark=""

# What the command started (the group GROUP, the mark MARK), one number a
# line; zombies left out.
run_group_members() {
  {
    grep -lzxF -- "$2" /proc/[0-9]*/environ 2>/dev/null | awk -F/ '{ print "marked", $3 }' || true
    ps -e -o pid=,ppid=,pgid=,stat=
  } | awk -v group="$1" '
    $1 == "marked" { marked[$2] = 1; next }
    $4 !~ /^Z/ { parent[$1] = $2; in_group[$1] = ($3 == group) }
    END {
      do {
        grew = 0
        for (p in parent)
          if (!(p in member) && (in_group[p] || (p in marked) || parent[p] in member)) { member[p] = 1; grew = 1 }
      } while (grew)
      for (p in member) print p
    }'
}

run_group_stop() {
  trap '' TERM INT HUP
  local leader=$run_group_leader signal members sent pid deadline
  [ -n "$leader" ] || return 0
  for signal in TERM KILL; do
    sent=" "
    # 10 s by the clock (in microseconds), however long a look takes on a
    # busy machine.
    deadline=$((${EPOCHREALTIME//[!0-9]/} + 10000000))
    while :; do
      members=$(run_group_members "$leader" "$run_group_mark")
      [ -n "$members" ] || break
      # Each once, those that started since the last look too.
      for pid in $members; do
        [[ $sent == *" $pid "* ]] && continue
        kill "-$signal" "$pid" 2>/dev/null || true
        sent+="$pid "
      done
      [ "${EPOCHREALTIME//[!0-9]/}" -lt "$deadline" ] || break
      sleep 0.1
    done
    [ -n "$members" ] || break
  done
  wait "$leader" 2>/dev/null || true
  run_group_leader=""
  run_group_mark=""
}

run_group() {
  local status=0
  trap 'run_group_stop; exit 143' TERM
  trap 'run_group_stop; exit 130' INT
  trap 'run_group_stop; exit 129' HUP
  # Job control gives the background job a process group of its own (the
  # shell sets it on both sides of the fork, so no signal can come before
  # it); it is on only while the job starts. The mark: a name no other
  # group of this machine has, the caller's own marks kept.
  run_group_mark="LARK_RUN_GROUP_${BASHPID}_${SRANDOM}_${SRANDOM}=1"
  set -m
  env "$run_group_mark" "$@" &
  run_group_leader=$!
  set +m
  wait "$run_group_leader" || status=$?
  run_group_stop
  trap - TERM INT HUP
  return "$status"
}
