#!/usr/bin/env bash
# End-to-end test of the terminal backend: runs the demo program in a
# detached tmux session on a server of its own, reads the screen back, types
# keys and clicks, and checks that the terminal is put back both when the
# program quits and when it is killed.
#
#   host_terminal_test.sh PATH-TO-korvex_host_demo
set -euo pipefail

demo=$(realpath "$1")
export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"
fail_details() {
  echo "--- log"
  cat "$work/keys.log" 2>/dev/null || true
}

# wait_until WHAT COMMAND...: retries the command for up to 10 seconds.
wait_until() {
  local what=$1
  shift
  for _ in $(seq 100); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "$what"
}

screen() { tm capture-pane -p -t demo; }
screen_has() { screen | grep -qF -- "$1"; }
# alternate screen, any-motion mouse reporting, SGR mouse form
modes() { tm display -p -t demo '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag}'; }
modes_are() { [ "$(modes)" = "$1" ]; }
log_lines() { if [ -f "$work/keys.log" ]; then wc -l <"$work/keys.log"; else echo 0; fi; }
log_longer_than() { [ "$(log_lines)" -gt "$1" ]; }
exited() { [ -s "$work/status" ]; }
# The character in a screen cell, both 0-based.
cell() { local line; line=$(screen | sed -n "$(($1 + 1))p"); echo "${line:$2:1}"; }
cell_is() { [ "$(cell "$1" "$2")" = "$3" ]; }
# Whether a 0-based row shows a cell in reverse video.
row_has_reverse() {
  tm capture-pane -p -e -t demo | sed -n "$(($1 + 1))p" | grep -qE $'\e\\[([0-9]+;)*7(;[0-9]+)*m'
}

# start TERM-INSIDE [demo options...]: the demo in a fresh session of 80 x 25
# (TERM-INSIDE empty: what tmux sets). When it ends, the pane records its
# exit status and the terminal settings it left behind.
start() {
  local inside=$1
  shift
  rm -f "$work/keys.log" "$work/pid" "$work/status" "$work/stty" "$work/after"
  tm kill-session -t demo >/dev/null 2>&1 || true
  local command
  command=$(printf '%q ' "$demo" "$work/keys.log" --pid-file "$work/pid" "$@")
  if [ -n "$inside" ]; then command="TERM=$inside $command"; fi
  tm new-session -d -s demo -x 80 -y 25 \
    "$command; echo \$? >'$work/status'; stty -a >'$work/stty'; exec cat -v >'$work/after'"
  wait_until "the demo draws its menu" screen_has "Demo menu"
}

# send WANT KEYS...: sends the keys and expects exactly WANT as the next line
# of the log.
send() {
  local want=$1
  shift
  local before
  before=$(log_lines)
  tm send-keys -t demo "$@"
  wait_until "send-keys $* is logged" log_longer_than "$before"
  local got
  got=$(sed -n "$((before + 1))p" "$work/keys.log")
  [ "$got" = "$want" ] || fail "send-keys $*: logged '$got', want '$want'"
}

expect_restored() {
  local status=$1
  wait_until "the demo exits" exited
  [ "$(cat "$work/status")" = "$status" ] || fail "exit status $(cat "$work/status"), want $status"
  grep -qE '(^| )echo( |$)' "$work/stty" || fail "echo is not back on: $(cat "$work/stty")"
  grep -qE '(^| )icanon( |$)' "$work/stty" || fail "icanon is not back on"
  [ "$(modes)" = "0 0 0" ] || fail "terminal modes after exit: $(modes), want 0 0 0"
  [ "$(tm display -p -t demo '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
  # Bracketed paste is off again: a paste reaches the next program bare.
  tm set-buffer -- z
  tm paste-buffer -p -t demo
  tm send-keys -t demo Enter
  wait_until "the program after the demo reads a paste" test -s "$work/after"
  ! grep -q '200~' "$work/after" || fail "bracketed paste left on: $(cat "$work/after")"
}

# --- 1: the screen, every kind of key, the mouse, and quitting with Esc ---
start "" --suspend-command "stty -a >'$work/suspended.new'; mv '$work/suspended.new' '$work/suspended'; sleep 1"
[ "$(modes)" = "1 1 1" ] || fail "modes while running: $(modes), want 1 1 1"
for text in "╔════════════ Demo menu ═══════════════╗" "║     Dial a number" "Transfer protocol" \
  "╚══════════════════════════════════════╝" "1Help  3Set-up  4Hangup  6Dial  7Shell  8Answer  10Quit" \
  "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ ⌂" "é░▒▓█αßπ∞√"; do
  screen_has "$text" || fail "screen lacks: $text"
done
colours=$(tm capture-pane -p -e -t demo)
grep -q $'\e\\[[0-9;]*44m' <<<"$colours" || fail "no blue background"
grep -q $'\e\\[[0-9;]*46m' <<<"$colours" || fail "no cyan background in the key bar"
grep -q $'\e\\[[0-9;]*97m' <<<"$colours" || fail "no bright white on a 16-colour terminal"
# The pointer waits unseen in the middle of the screen until the mouse moves.
[ "$(cell 12 40)" = " " ] || fail "a mouse pointer drawn before the mouse moved"
row_has_reverse 12 && fail "a reversed cell before the mouse moved"

send 4400 F10
send 2D00 M-x
send 8300 M-=
send 5100 NPage
send 4800 Up
send 5000 Down
send 4B00 Left
send 4D00 Right
send 5400 S-F1
send 7400 C-Right
send 1C0D Enter
send 0E08 BSpace
send 1E61 a
send 0082 -l é
# A left click on column 11, row 6 (1-based) and its release, as SGR reports.
send "M 10 5 1" -H 1b 5b 3c 30 3b 31 31 3b 36 4d
# It follows the mouse as the cell in reverse video, its character kept.
wait_until "the pointer follows the mouse" row_has_reverse 5
cell_is 5 10 " " || fail "the pointer covers the cell's character: $(cell 5 10)"
send "M 10 5 0" -H 1b 5b 3c 30 3b 31 31 3b 36 6d
send "M 30 7 0" -H 1b 5b 3c 33 35 3b 33 31 3b 38 4d

# F7 hands the terminal to a command: while it runs the terminal is in its
# normal state; afterwards the screen and the modes are back.
send 4100 F7
wait_until "the command runs" test -s "$work/suspended"
grep -qE '(^| )icanon( |$)' "$work/suspended" || fail "icanon off while suspended"
wait_until "modes off while suspended" modes_are "0 0 0"
wait_until "the screen is back after the command" screen_has "4100 command 0"
screen_has "╔════════════ Demo menu ═══════════════╗" || fail "screen not redrawn after the command"
[ "$(modes)" = "1 1 1" ] || fail "modes after the command: $(modes), want 1 1 1"

# A bracketed paste is text: the Esc in it is no Alt key, its line end is
# Enter.
before=$(log_lines)
tm set-buffer -- "$(printf 'a\033xb\nc')"
tm paste-buffer -p -t demo
wait_until "the bracketed paste is logged" log_longer_than $((before + 4))
got=$(tail -n +"$((before + 1))" "$work/keys.log" | tr '\n' ' ')
[ "$got" = "1E61 2D78 3062 1C0D 2E63 " ] || fail "bracketed paste logged as: $got"
send 011B Escape
expect_restored 0
echo "ok: screen, keys, mouse, a command on the terminal, a bracketed paste and a normal exit"

# --- 2: an 8-colour terminal, resizing, and SIGTERM ---
start screen
colours=$(tm capture-pane -p -e -t demo)
grep -q $'\e\\[1m╔' <<<"$colours" || fail "bright white is not bold on an 8-colour terminal"
! grep -q $'\e\\[[0-9;]*9[0-7]m' <<<"$colours" || fail "bright colours sent to an 8-colour terminal"
tm resize-window -t demo -x 70 -y 20
wait_until "the too-small message" screen_has "korvex needs a terminal of at least 80 x 25 (now 70x20)"
tm resize-window -t demo -x 80 -y 25
wait_until "the screen comes back after resizing" screen_has "Demo menu"
[ "$(modes)" = "1 1 1" ] || fail "modes while running: $(modes), want 1 1 1"
# Stopped and continued by signals alone (no job control): while it is
# stopped, something else leaves the alternate screen, turns the modes off,
# puts the terminal back to cooked mode and writes over the screen; the
# continue brings all of it back.
stopped() { [ "$(awk '{print $3}' "/proc/$1/stat")" = T ]; }
demo_pid=$(cat "$work/pid")
pane_tty=$(tm display -p -t demo '#{pane_tty}')
kill -STOP "$demo_pid"
wait_until "the demo is stopped" stopped "$demo_pid"
stty -F "$pane_tty" sane
printf '\033[?1049l\033[?1003l\033[?1006l\033[?2004l\033[2J\033[Hscribbled over' >"$pane_tty"
wait_until "the pane is written over" screen_has "scribbled over"
screen_has "Demo menu" && fail "the screen survived being written over"
kill -CONT "$demo_pid"
wait_until "the screen comes back after SIGCONT" screen_has "Demo menu"
screen_has "scribbled over" && fail "leftovers after SIGCONT"
wait_until "the modes come back after SIGCONT" modes_are "1 1 1"
stty -F "$pane_tty" -a | grep -qE '(^| )-icanon( |$)' || fail "raw mode not back after SIGCONT"
send 3B00 F1
kill -TERM "$demo_pid"
expect_restored 143
echo "ok: 8 colours, resizing, SIGSTOP and SIGCONT, and SIGTERM"

# --- 3: without a mouse ---
start "" --no-mouse
[ "$(modes)" = "1 0 0" ] || fail "modes without a mouse: $(modes), want 1 0 0"
[ "$(cell 12 40)" = " " ] || fail "a mouse pointer without a mouse"
send 3B00 F1
# The program sleeps with no time limit; a wake from another thread ends it.
send 3F00 F5
wait_until "a wake from another thread shows" screen_has "Woken"
# A paste far longer than the keyboard buffer, while the program takes no
# keys (F2), arrives whole and in order.
send 3C00 F2
before=$(log_lines)
paste=$(for i in $(seq 150); do printf 'line %03d ' "$i"; done)
tm send-keys -t demo -l "$paste"
wait_until "the whole paste is logged" log_longer_than $((before + ${#paste} - 1))
got=$(tail -n +"$((before + 1))" "$work/keys.log" | cut -c3-4 | tr -d '\n')
want=$(printf '%s' "$paste" | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F)
[ "$got" = "$want" ] || fail "the paste came out changed"
send 011B Escape
expect_restored 0
grep -q '^M ' "$work/keys.log" && fail "mouse events without a mouse"
echo "ok: no mouse"
