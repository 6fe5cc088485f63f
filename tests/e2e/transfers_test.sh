#!/usr/bin/env bash
# End-to-end test of the transfers between two copies over their virtual
# modems, with a stand-in protocol driver (the user's own DSZ in each start
# directory, which runs because the downloads go to a directory of their
# own) that records its arguments and runs lrzsz: B sends a file with ZMODEM
# (PgUp) and A, which pressed nothing, receives it into its download
# directory.
#
#   transfers_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"
skip_without_lrzsz

# The driver gets its send path in lower case, as DOS names go: the
# directories here are all lower case, so the stand-in can use it as is.
# (Short: the download directory has 40 characters.)
root=/tmp/kx-transfers-$$-$RANDOM
mkdir "$root"
trap 'cleanup; rm -rf "$root"' EXIT
configure_downloads "$root/a" "$root/a/in"
configure_downloads "$root/b" "$root/b/in"
head -c 200000 /dev/urandom >"$root/b/data.bin"
for side in a b; do
  cat >"$root/$side/DSZ" <<'DRIVER'
#!/bin/sh
printf '%s\n' "$@" >>"$(dirname "$0")/argv.log"
for last; do :; done
case " $* " in
  *" sz "*) exec sz -q "${last#c:}" ;;
  *" rz "*) exec rz -q ;;
esac
DRIVER
  # Nobody else may write to a driver of the user's that is to run.
  chmod 0755 "$root/$side/DSZ"
done

start() {
  open_terminal "$1" "$2" --no-pacing
  wait_for "$1" "DSZ Downloads will be saved in"
  past_settings "$1"
}

start a "$root/a"
start b "$root/b"
call b a
echo "ok: b called a"

keys b PPage
wait_for b "ENTER Drive."
keys b Enter                   # the current drive and directory
wait_for b "View"
keys b n
wait_for b "Send What File From"
field_text b data.bin
keys b Enter
until_same "$root/b/data.bin" "$root/a/in/data.bin" 30
wait_gone a "Nuke the file transfer"
wait_gone b "Nuke the file transfer"
echo "ok: PgUp on b sent data.bin with ZMODEM, a received it by itself"

sent=$(tr '\n' ' ' <"$root/b/argv.log")
[ "$sent" = "port 1 speed 57600 sz -mrr c:${root}/b/data.bin " ] || fail "b's driver got: $sent"
received=$(tr '\n' ' ' <"$root/a/argv.log")
[ "$received" = "port 1 speed 57600 rz -mrr " ] || fail "a's driver got: $received"
echo "ok: the drivers got the command lines of the protocol"

# --- Alt-N on the sender mid-transfer: both drivers end, the call stays up ---
head -c 100000000 /dev/zero | tr '\0' 'z' >"$root/b/big.txt"
keys b PPage
wait_for b "ENTER Drive."
keys b Enter
wait_for b "View"
keys b n
wait_for b "Send What File From"
field_text b big.txt
keys b Enter
wait_for a "Nuke the file transfer" 20
for _ in $(seq 100); do
  [ -s "$root/a/in/big.txt" ] && break
  sleep 0.1
done
[ -s "$root/a/in/big.txt" ] || fail "the big file never started to arrive"
keys b M-n
# The receiver learns of the abort behind what was already on its way; on
# a busy machine that can take a while.
wait_gone b "Nuke the file transfer" 60
# The receiver's failed run keeps its messages until a key.
wait_for a "Program paused" 60
keys a Space
wait_gone a "Nuke the file transfer" 60
cmp -s "$root/b/big.txt" "$root/a/in/big.txt" && fail "the transfer was not cut short"
# What was on its way when the drivers ended reaches a's screen; a CR first
# puts the text at the start of a row, whole.
keys b Enter
tm send-keys -t b -l -- "still here"
wait_for a "still here" 20
echo "ok: Alt-N ended the transfer on both sides and the call stayed up"
