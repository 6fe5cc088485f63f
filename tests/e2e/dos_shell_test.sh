#!/usr/bin/env bash
# End-to-end test of the shell key (F7) of the terminal program: the user's
# own shell runs on the real terminal and a typed EXIT, in any case, brings
# the terminal back, in bash, dash and zsh; the shell gets the terminal as
# its standard input, output and error and no other descriptor, even with
# the port open and a descriptor that korvex itself inherited.
#
#   dos_shell_test.sh PATH-TO-korvex PATH-TO-fd-probe
set -euo pipefail

korvex=$(realpath "$1")
probe=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"

# start PANE DIR SHELL: the terminal with its port open in terminal mode
# (the virtual modem listening on a port of the kernel's choice) and "OK"
# from the modem on the screen, with descriptor 7 inherited from the shell
# that started it.
start() {
  local pane=$1 dir=$2 shell=$3 command
  command=$(printf '%q ' "$korvex" "${drive_args[@]}" --modem-listen 127.0.0.1:0)
  tm new-session -d -s "$pane" -x 80 -y 25 \
    "cd '$dir' && exec 7</dev/null && SHELL='$shell' HISTFILE= FD_PROBE_OUT='$dir/fds' $command; \
     echo \$? >'$dir.status'; exec sleep 600"
  wait_for "$pane" "CURRENT SETTINGS"
  keys "$pane" Enter
  wait_for "$pane" "Bytes of DOS memory free."
  key_until "$pane" M-= "Initialize Mode (Y/N)"
  keys "$pane" N
  wait_gone "$pane" "Initialize Mode (Y/N)"
  tm send-keys -t "$pane" -l -- "AT"
  keys "$pane" Enter
  wait_for "$pane" "OK"  # the modem answers: the port is open
}

quit() {
  local pane=$1 dir=$2
  keys "$pane" F10
  wait_for "$pane" "<ESC> to resume program."
  keys "$pane" y
  for _ in $(seq 100); do
    [ -s "$dir.status" ] && break
    sleep 0.1
  done
  [ "$(cat "$dir.status" 2>/dev/null)" = 0 ] || fail "$pane: exit status $(cat "$dir.status")"
}

# --- 1: the shell gets the terminal and nothing else ---
configure "$work/probe"
start probe "$work/probe" "$probe"
keys probe F7
for _ in $(seq 100); do
  [ -s "$work/probe/fds" ] && break
  sleep 0.1
done
[ -s "$work/probe/fds" ] || fail "the shell key did not run the shell"
[ "$(head -1 "$work/probe/fds")" = "0 1 2" ] || fail "the shell got: $(cat "$work/probe/fds")"
[ "$(grep -c '(terminal)' "$work/probe/fds")" = 3 ] || fail "not the terminal: $(cat "$work/probe/fds")"
wait_for probe "OK"  # the screen as it was
quit probe "$work/probe"
echo "ok: the shell has exactly its standard input, output and error, the terminal"

# --- 2: EXIT leaves the common shells ---
n=0
for case in "/bin/bash EXIT" "/bin/bash eXit" "/bin/dash EXIT" "/usr/bin/zsh Exit"; do
  read -r shell word <<<"$case"
  if [ ! -x "$shell" ]; then
    echo "skipped: $shell is not installed"
    continue
  fi
  n=$((n + 1))
  pane="shell$n"
  configure "$work/$pane"
  start "$pane" "$work/$pane" "$shell"
  keys "$pane" F7
  wait_for "$pane" "Type EXIT to return to VOXMURE VOICE TERMINAL"
  # The shell is there once it answers (the sum, not the line typed).
  for try in 1 2 3 4 5; do
    tm send-keys -t "$pane" -l -- 'echo IN-THE-SHELL-$((40+2))'
    keys "$pane" Enter
    for _ in $(seq 30); do
      shows "$pane" "IN-THE-SHELL-42" && break 2
      sleep 0.1
    done
    [ "$try" = 5 ] && fail "$pane: the shell does not answer"
  done
  tm send-keys -t "$pane" -l -- "$word"
  keys "$pane" Enter
  wait_for "$pane" "OK"
  shows "$pane" "Type EXIT to return" && fail "$pane: still the shell's screen"
  quit "$pane" "$work/$pane"
  echo "ok: $word leaves $shell"
done
