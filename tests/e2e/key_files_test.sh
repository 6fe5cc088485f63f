#!/usr/bin/env bash
# End-to-end test of the key files of a secure call, on the real terminal.
#
# Whenever a signal ends the terminal (SIGTERM, SIGHUP, SIGINT), S.KEY and
# S2.Key are gone, the program it runs on the line has been stopped, it dies
# of that signal, and the tmux pane's terminal is as it was before. Each row
# of the table is one run, at one moment of a call with a far side on a raw
# TCP line (secure_far_side.py) and stand-ins for the key tool and the
# secure-voice program beside the terminal:
#
#   rate-wait   the caller waits for the far side's rate offer (no key yet)
#   go-wait     the caller waits for "GO"; the far side says nothing
#   caller-qz7  the caller's secure-voice program runs
#   kunseal     the called side's key tool runs, the plain key in S.KEY
#   called-qz7  the called side's secure-voice program runs; S2.Key was
#               gone before it started
#
# Then key files that an earlier call left (a kill -9) are wiped at the next
# start, with a notice on the settings screen.
#
#   key_files_test.sh PATH-TO-korvex
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
export SHELL=/bin/sh
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"

# The terminal starts its companion programs from its own directory: a
# copy of it there, beside the stand-ins.
bin="$work/bin"
mkdir -p "$bin"
ln "$(realpath "$1")" "$bin/korvex" 2>/dev/null || cp "$(realpath "$1")" "$bin/korvex"
korvex="$bin/korvex"
cat >"$bin/qz7" <<'STUB'
#!/bin/sh
# Stand-in for the secure-voice program: notes whether S2.Key is there and
# its own pid, and waits to be stopped.
if [ -n "$(find . -maxdepth 1 -iname s2.key)" ]; then : >s2key.seen; fi
echo $$ >qz7.pid.new && mv qz7.pid.new qz7.pid
exec sleep 600
STUB
cat >"$bin/kunseal" <<'STUB'
#!/bin/sh
# Stand-in for the key tool: leaves a plain 15-byte key in S.KEY; with
# kunseal.hold beside it, notes its pid and waits to be stopped.
printf 'fifteen bytes!!' >S.KEY
if [ -e kunseal.hold ]; then
  echo $$ >kunseal.pid.new && mv kunseal.pid.new kunseal.pid
  exec sleep 600
fi
STUB
chmod +x "$bin/qz7" "$bin/kunseal"

far=""
stop_far() {
  if [ -n "$far" ]; then
    kill "$far" 2>/dev/null || true
    wait "$far" 2>/dev/null || true
    far=""
  fi
}
trap 'stop_far; cleanup' EXIT

# await FILE WHAT: until the file is there and not empty.
await() {
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$2"
}
# ended PID: the process is gone (or a zombie that nobody reaps).
ended() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}
await_end() {
  for _ in $(seq 100); do
    ended "$1" && return 0
    sleep 0.1
  done
  fail "$2"
}
key_files_in() { find "$1" -maxdepth 1 \( -iname s.key -o -iname s2.key \); }

runs=0
# signal_run MOMENT SIGNAL: one row of the table.
signal_run() {
  local moment=$1 sig=$2 run dir pane mode program="" pid status left flags
  runs=$((runs + 1))
  run="$work/run$runs"
  dir="$run/start"
  pane="run$runs"
  configure "$dir"
  case $moment in
    rate-wait) mode=caller-mute ;;
    go-wait) mode=caller-silent ;;
    caller-qz7) mode=caller-go ;;
    kunseal)
      mode=called
      : >"$dir/kunseal.hold"
      ;;
    called-qz7) mode=called ;;
  esac
  python3 "$here/secure_far_side.py" "$mode" "$run/port" &
  far=$!
  await "$run/port" "$moment: the far side does not listen"
  tm new-session -d -s "$pane" -x 80 -y 25 \
    "cd '$dir' && stty -g >'$run/stty.before' && '$korvex' --line 3F8=tcp:127.0.0.1:$(cat "$run/port");
     echo \$? >'$run/status'; stty -g >'$run/stty.after'; exec sleep 600"
  wait_for "$pane" "CURRENT SETTINGS"
  past_settings "$pane"
  # The port opens, and the line reaches the far side.
  key_until "$pane" M-= "Initialize Mode (Y/N)"
  keys "$pane" N
  if [ "$mode" != called ]; then
    keys "$pane" M-s
    wait_for "$pane" "public KEY or pass PHRASE (K/P)"
    keys "$pane" p
    wait_for "$pane" "ENTER PASS PHRASE"
    tm send-keys -t "$pane" -l -- "open sesame"
    keys "$pane" Enter
  fi
  case $moment in
    rate-wait) await "$run/port.request" "rate-wait: no voice request came" ;;
    go-wait) await "$dir/S.KEY" "go-wait: no S.KEY while waiting for GO" ;;
    caller-qz7 | called-qz7) program="$dir/qz7.pid" ;;
    kunseal) program="$dir/kunseal.pid" ;;
  esac
  if [ -n "$program" ]; then await "$program" "$moment: the program never ran"; fi
  if [ "$moment" != rate-wait ]; then [ -s "$dir/S.KEY" ] || fail "$moment: there is no S.KEY"; fi
  if [ "$moment" = called-qz7 ]; then
    [ ! -e "$dir/s2key.seen" ] || fail "called-qz7: S2.Key was on disk when the call began"
  fi
  pid=$(pgrep -P "$(tm display -p -t "$pane" '#{pane_pid}')" -x korvex) || fail "no korvex runs"
  kill -s "$sig" "$pid"
  await "$run/status" "$moment, SIG$sig: the terminal did not end"
  status=$(cat "$run/status")
  [ "$status" = $((128 + $(kill -l "$sig"))) ] || fail "$moment, SIG$sig: exit status $status"
  left=$(key_files_in "$dir")
  [ -z "$left" ] || fail "$moment, SIG$sig: left on disk: $left"
  if [ -n "$program" ]; then
    await_end "$(cat "$program")" "$moment, SIG$sig: the program on the line still runs"
  fi
  await "$run/stty.after" "$moment, SIG$sig: the pane's shell did not go on"
  cmp -s "$run/stty.before" "$run/stty.after" ||
    fail "$moment, SIG$sig: the terminal settings were $(cat "$run/stty.after"), not $(cat "$run/stty.before")"
  flags=$(tm display -p -t "$pane" '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}')
  [ "$flags" = "0 0 0 1" ] ||
    fail "$moment, SIG$sig: the pane has alternate screen, mouse, SGR mouse, cursor: $flags"
  echo "ok: $moment, SIG$sig: exit status $status, no key file, the program stopped, the terminal as it was"
  tm kill-session -t "$pane"
  stop_far
}

for moment in rate-wait go-wait caller-qz7 kunseal called-qz7; do
  for sig in TERM HUP INT; do
    signal_run "$moment" "$sig"
  done
done

# --- key files an earlier call left ---
stale="$work/stale"
configure "$stale"
for i in $(seq 104); do printf '%s\r\n' "$i"; done >"$stale/S.KEY"
printf 'plain session key' >"$stale/S2.Key"
# A second name of S.KEY shows that it was overwritten, not only deleted.
ln "$stale/S.KEY" "$work/peek"
open_terminal stale "$stale"
wait_for stale "A key file left by an earlier call was wiped and removed."
left=$(key_files_in "$stale")
[ -z "$left" ] || fail "left on disk at start: $left"
[ -z "$(tr -d ' \r\n' <"$work/peek")" ] || fail "S.KEY was deleted without being overwritten"
echo "ok: key files left by an earlier call were wiped at the start, with the notice"

echo "all key file checks passed"
