# What the tmux end-to-end tests share; sourced by them (and by the bench
# scripts). Each test gets a tmux server of its own and a work directory,
# both removed on every way out.
#
#   tm ARGS...                  tmux on the test's own server
#   fail MESSAGE                every session's screen, then exit 1 (a test
#                               may define fail_details to print more)
#   wait_for PANE TEXT [SECS]   until the pane shows the text, else fail
#   shows PANE TEXT             whether the pane shows the text now
#   wait_gone PANE TEXT [SECS]  until the pane no longer shows the text
#   keys PANE KEY...            one key at a time, as a person types
#   field_text PANE TEXT        into a text field, one character at a time
#   key_until PANE KEY TEXT     the key, again until the pane shows the text
#   configure DIR [SEEDS-FILE]  a start directory with a configuration (port
#                               1, 57600, ATZ, downloads in DIR) and a seed
#                               pool (zeros unless a file to copy is given)
#   configure_downloads DIR DL  configure, with the downloads in DL (made)
#   configure_card DIR RATE     configure, with a sound card at 220, volume
#                               step 3 and the sampling rate
#   expected_config DIR [DL]    the bytes that configuration has (downloads
#                               in DL when given)
#   config_record DIR [--baud N] [--card RATE] [--stdout]
#                               the configuration alone (config_record.py)
#   dos_path DIR                DIR as the terminal names it
#   drive_args                  options for every start of the terminal
#   listen_port PANE            the TCP port the pane's korvex listens on
#   call CALLER ANSWERER        the answerer waits for calls (F8), the caller
#                               dials it in terminal mode; both show CONNECT
#   open_terminal PANE DIR [ARG...]
#                               $korvex started in DIR (with the ARGs), its
#                               modem answering on a port the kernel
#                               chooses; once the settings screen shows
#   past_settings PANE          Enter on the settings screen, until the
#                               terminal mode shows
#   start_terminal PANE DIR [ARG...]
#                               open_terminal, then past_settings
#   start_with_card PANE DIR CARD
#                               start_terminal with the sound card at 220
#                               (--sound 220=CARD)
#   phrase_call CALLER ANSWERER PHRASE [ANSWERER-PHRASE]
#                               Alt-S on the caller, a pass-phrase call; each
#                               side types its phrase
#   until_same SENT RECEIVED SECS
#                               until the received file equals the sent one
#   skip_without_lrzsz          exit 77 (skipped) unless sz and rz are here

# The tmux server needs a terminal type even where CI has none; inside the
# panes tmux sets its own.
export TERM=xterm-256color
export LC_ALL=C.UTF-8
socket="korvex-e2e-$$-$RANDOM"
work=$(mktemp -d)
# Options every start of the terminal takes: under a long TMPDIR a drive of
# its own for the work directory, so that the start directories below it
# fit the download field of their configuration (config_record.py).
mapfile -t drive_args < <(python3 "$(dirname "${BASH_SOURCE[0]}")/../tools/config_record.py" \
  --drive-options "$work")

tm() { timeout 10 tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for pane in $(tm list-sessions -F '#{session_name}' 2>/dev/null); do
    echo "--- screen $pane"
    tm capture-pane -p -t "$pane" 2>/dev/null || true
  done
  if declare -F fail_details >/dev/null; then fail_details; fi
  exit 1
}

wait_for() {
  local pane=$1 text=$2 limit=${3:-15}
  for _ in $(seq $((limit * 10))); do
    if tm capture-pane -p -t "$pane" | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  fail "$pane never showed: $text"
}
shows() { tm capture-pane -p -t "$1" | grep -qF -- "$2"; }
wait_gone() {
  local pane=$1 text=$2 limit=${3:-15}
  for _ in $(seq $((limit * 10))); do
    shows "$pane" "$text" || return 0
    sleep 0.1
  done
  fail "$pane still shows: $text"
}
keys() {
  local pane=$1
  shift
  for k in "$@"; do
    tm send-keys -t "$pane" "$k"
    sleep 0.12
  done
}
# field_text PANE TEXT: into a text field, which drops keys typed ahead of
# it: each character once the field shows the ones before it.
field_text() {
  local pane=$1 s=$2 i
  for ((i = 0; i < ${#s}; i++)); do
    tm send-keys -t "$pane" -l -- "${s:i:1}"
    wait_for "$pane" "${s:0:i+1}"
  done
}
# key_until PANE KEY TEXT: the key, again while the screen does not show the
# text (the terminal flushes the keyboard at moments of its own).
key_until() {
  local pane=$1 key=$2 want=$3
  for _ in $(seq 10); do
    tm send-keys -t "$pane" "$key"
    for _ in $(seq 30); do
      shows "$pane" "$want" && return 0
      sleep 0.1
    done
  done
  fail "$pane never showed: $want"
}

# The one writer of configuration records (tests/tools/config_record.py).
config_record() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/../tools/config_record.py" "$@" "${drive_args[@]}"
}
expected_config() { config_record "$1" --stdout ${2:+--downloads "$2"}; }
dos_path() { config_record "$1" --dos-path; }
configure() {
  local dir=$1 seeds=${2:-}
  mkdir -p "$dir"
  config_record "$dir"
  if [ -n "$seeds" ]; then
    cp "$seeds" "$dir/SEEDS.SEC"
  else
    head -c 134 /dev/zero >"$dir/SEEDS.SEC"
  fi
}
configure_downloads() {
  configure "$1"
  mkdir -p "$2"
  expected_config "$1" "$2" >"$1/KORVEX.DEF"
}
configure_card() {
  local dir=$1 rate=$2
  configure "$dir"
  config_record "$dir" --card "$rate"
}
# listen_port PANE: the TCP port the pane's program listens on (it was given
# port 0, so the kernel chose it).
listen_port() {
  local pid inodes hex
  pid=$(tm display -p -t "$1" '#{pane_pid}')
  pid=$(pgrep -P "$pid" -x korvex || echo "$pid")
  inodes=$(find /proc/"$pid"/fd -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  hex=$(awk -v inodes="$inodes" '
    BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
    FNR > 1 && $4 == "0A" && ($10 in want) { split($2, a, ":"); print a[2]; exit }' \
    /proc/net/tcp /proc/net/tcp6)
  [ -n "$hex" ] && echo $((16#$hex))
}
# call CALLER ANSWERER: the answerer waits for calls, the caller dials it.
call() {
  local caller=$1 answerer=$2 port
  # Once the terminal takes keys (it empties the keyboard after starting).
  key_until "$answerer" M-= "Initialize Mode (Y/N)"
  keys "$answerer" N F8
  wait_for "$answerer" "Auto Answer Mode - F4 To Cancel." 20
  port=$(listen_port "$answerer")
  [ -n "$port" ] || fail "$answerer listens on no port"
  key_until "$caller" M-= "Initialize Mode (Y/N)"
  keys "$caller" N
  tm send-keys -t "$caller" -l -- "ATDT127.0.0.1:$port"
  keys "$caller" Enter
  wait_for "$caller" "CONNECT" 20
  wait_for "$answerer" "CONNECT" 20
}
open_terminal() {
  local pane=$1 dir=$2 command
  shift 2
  command=$(printf '%q ' "$korvex" "${drive_args[@]}" --modem-listen 127.0.0.1:0 "$@")
  tm new-session -d -s "$pane" -x 80 -y 25 "cd '$dir' && $command; exec sleep 600"
  wait_for "$pane" "CURRENT SETTINGS"
}
past_settings() {
  keys "$1" Enter
  wait_for "$1" "Bytes of DOS memory free."
}
start_terminal() {
  open_terminal "$@"
  past_settings "$1"
}
start_with_card() { start_terminal "$1" "$2" --sound "220=$3"; }
phrase_call() {
  local caller=$1 answerer=$2 phrase=$3 answer=${4:-$3}
  keys "$caller" M-s
  wait_for "$caller" "public KEY or pass PHRASE (K/P)"
  keys "$caller" p
  wait_for "$caller" "ENTER PASS PHRASE"
  tm send-keys -t "$caller" -l -- "$phrase"
  keys "$caller" Enter
  # (The prompt clears "Secure Voice Request Received." at once.)
  wait_for "$answerer" "ENTER PASS PHRASE" 20
  tm send-keys -t "$answerer" -l -- "$answer"
  keys "$answerer" Enter
}
until_same() {
  local sent=$1 received=$2 limit=$3
  for _ in $(seq $((limit * 10))); do
    cmp -s "$sent" "$received" 2>/dev/null && return 0
    sleep 0.1
  done
  cmp "$sent" "$received" || fail "$received is not $sent"
}
skip_without_lrzsz() {
  if ! command -v sz >/dev/null || ! command -v rz >/dev/null; then
    echo "SKIP: lrzsz is not installed"
    exit 77
  fi
}
