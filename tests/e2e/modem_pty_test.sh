#!/usr/bin/env bash
# Two stand-alone virtual modems on pseudo-terminals, driven the way any
# terminal program drives a modem: one arms auto-answer, the other dials it
# over 127.0.0.1; both connect, text goes both ways, "+++" and ATH0 hang up
# and the far side sees NO CARRIER.
# Usage: modem_pty_test.sh PATH-TO-korvex-modem
set -euo pipefail
modem=$1
# shellcheck source=tests/e2e/process_lib.sh
source "$(dirname "$0")/process_lib.sh"

fail() { echo "FAIL: $*"; for s in a b; do echo "--- $s saw:"; cat -v "$work/$s.seen" 2>/dev/null; done; exit 1; }

# Calls from the network are answered only when asked for.
"$modem" --help | grep -q "127.0.0.1 only" || fail "--help does not say that calls are answered on 127.0.0.1 only"

for side in a b; do
  "$modem" --no-pacing --modem-listen 127.0.0.1:0 --link "$work/$side" >"$work/$side.out" 2>&1 &
  pids+=($!)
done
for side in a b; do
  for _ in $(seq 50); do grep -q "virtual modem on" "$work/$side.out" && break; sleep 0.1; done
  grep -q "virtual modem on" "$work/$side.out" || fail "modem $side did not start: $(cat "$work/$side.out")"
done
port_a=$(sed -n 's/.*answering on TCP port \([0-9]*\).*/\1/p' "$work/a.out")
[ -n "$port_a" ] || fail "modem a does not say its port"

# Opening the pseudo-terminal raises the modem's DTR.
stty -F "$work/a" raw -echo
stty -F "$work/b" raw -echo
exec 3<>"$work/a" 4<>"$work/b"
: >"$work/a.seen"
: >"$work/b.seen"

say() { printf '%s' "$2" >&"$1"; }
# Waits until the side has shown the text (everything it sent so far is kept).
expect() {
  local fd=$1 side=$2 text=$3 c
  local end=$((SECONDS + 10))
  while [ $SECONDS -lt $end ]; do
    grep -qF -- "$text" "$work/$side.seen" && return 0
    if IFS= read -r -d '' -n 1 -t 0.2 -u "$fd" c; then printf '%s' "$c" >>"$work/$side.seen"; fi
  done
  fail "$side never showed \"$text\""
}

say 3 $'ATE1V1S0=1\r'; expect 3 a "OK"
say 4 $'ATI\r'; expect 4 b "KORVEX VIRTUAL MODEM"
say 4 "ATDT127.0.0.1:$port_a"$'\r'
expect 3 a "RING"
expect 3 a "CONNECT"
expect 4 b "CONNECT"

say 4 "hello from b"; expect 3 a "hello from b"
say 3 "and from a"; expect 4 b "and from a"

# The escape needs a second of silence before and after; like a Hayes modem
# the pluses also reach the far side.
: >"$work/b.seen"
sleep 1.2; say 4 "+++"; sleep 1.2
expect 4 b "OK"
: >"$work/b.seen"
say 4 $'ATH0\r'
expect 4 b "OK"
expect 3 a "NO CARRIER"
echo "PASS"
