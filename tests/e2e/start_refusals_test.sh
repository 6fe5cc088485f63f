#!/usr/bin/env bash
# End-to-end test of the terminal program's refusals to start: in a directory
# that has been deleted and on a terminal that cannot place the cursor it
# says what is wrong on the terminal and ends with a non-zero status, before
# any screen is drawn or file written.
#
#   start_refusals_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"

# refused NAME COMMAND MESSAGE: COMMAND runs in a pane of its own and must end
# by itself with a non-zero status and MESSAGE on its standard error.
refused() {
  local name=$1 command=$2 message=$3
  tm new-session -d -s "$name" -x 80 -y 25 \
    "$command 2>'$work/$name.err'; echo \$? >'$work/$name.status'; exec sleep 600"
  for _ in $(seq 100); do
    [ -s "$work/$name.status" ] && break
    sleep 0.1
  done
  [ -s "$work/$name.status" ] || fail "$name: korvex did not end"
  [ "$(cat "$work/$name.status")" != 0 ] || fail "$name: exit status 0"
  grep -qF -- "$message" "$work/$name.err" || fail "$name: no message: $(cat "$work/$name.err")"
  echo "ok: $name: $(cat "$work/$name.err")"
}

mkdir "$work/gone"
refused deleted "cd '$work/gone' && rmdir '$work/gone' && '$korvex'" \
  "the current directory no longer exists"

mkdir "$work/dumb"
refused dumb "cd '$work/dumb' && TERM=dumb '$korvex'" 'the terminal type "dumb" cannot place the cursor'
[ -z "$(ls -A "$work/dumb")" ] || fail "dumb: files written: $(ls -A "$work/dumb")"
