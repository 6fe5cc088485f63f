# CPU use and wake-ups of a running program, for the idle bench scripts;
# sourced by them (they set `seconds`).
#
#   measure PID LABEL   the CPU time of all the program's threads over the
#                       seconds (from /proc/PID/task/*/schedstat, in
#                       nanoseconds) and their wake-ups (voluntary context
#                       switches), as one line

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
measure() {
  local pid=$1 label=$2
  local c0 w0 t0 c1 w1 t1
  c0=$(cpu_ns "$pid") w0=$(wakeups "$pid") t0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ns "$pid") w1=$(wakeups "$pid") t1=$(date +%s%N)
  awk -v l="$label" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v t=$((t1 - t0)) 'BEGIN {
    printf "%-34s %8.3f ms CPU in %.1f s = %.3f %% of a core, %6.1f wake-ups/s\n",
      l, c / 1e6, t / 1e9, 100 * c / t, w / (t / 1e9)
  }'
}
