# Sourced by the scripts that start an X server of their own for tests (the
# test command, the screen gallery): start_private_xvfb FILE starts Xvfb on a
# display of the tests' range, 1000 to 1999 (the lowest free numbers belong to
# desktops and people's servers), trying the next number while one is taken.
# It writes the display number to FILE, exports DISPLAY and sets xvfb_pid;
# it fails when no server started. The tests' own servers
# (tests/game/PrivateXDisplay.h) take the same range.
start_private_xvfb() {
  local file=$1 offset=$(($$ % 1000)) i display
  xvfb_pid=""
  for i in $(seq 0 49); do
    display=$((1000 + (offset + i) % 1000))
    : >"$file"
    # Xvfb writes the number once it takes clients; one that cannot have
    # the display ends at once. -noreset: a server that resets as its last
    # client leaves refuses a connection made meanwhile, and a test that
    # starts then (its window, its video) fails as if the display were gone.
    Xvfb ":$display" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      [ -s "$file" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$file" ]; then
      export DISPLAY=":$display"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  return 1
}
