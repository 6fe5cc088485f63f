#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang++ and libFuzzer in a build of
# their own (the main build configured with -DKORVEX_FUZZ=ON, so the targets
# link the program's own libraries), runs them all at once for SECONDS on
# their seeds and on what earlier runs found, and prints the executions and
# executions per second of each (summed over its processes). Exits non-zero
# when the build fails, or a target found a crash, a hang, a leak or a broken
# property, or did not run to its end, or when an earlier run's finding is
# still kept under findings/ (remove it once it is fixed and in the seeds).
#
# Usage: bench/fuzz_all.sh SECONDS [TARGET[:PROCESSES]...]
#   KORVEX_FUZZ_BUILD  the build directory (default build-fuzz in the tree)
#   KORVEX_FUZZ_SANITIZE=ON  fuzz with AddressSanitizer, LeakSanitizer and
#                      UBSan (slower; what the test command runs)
#   KORVEX_FUZZ_TRACE_CMP=ON trace comparisons (slower)
#   KORVEX_FUZZ_WORKERS  processes for every target (default: the table of
#                      processes below, or TARGET:PROCESSES)
#   KORVEX_FUZZ_JOBS   parallel compile jobs (default: the processors)
#   KORVEX_FUZZ_FLAGS  further libFuzzer flags for every target
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: fuzz_all.sh SECONDS [TARGET[:PROCESSES]...]}"
shift
build="${KORVEX_FUZZ_BUILD:-$here/build-fuzz}"
clangxx="${CLANGXX:-$(command -v clang++ || command -v clang++-14 || true)}"
if [ -z "$clangxx" ]; then
  echo "fuzz_all.sh: clang++ is needed (scripts/setup.sh installs it)" >&2
  exit 1
fi

# The longest input each target is given: long enough for what it parses,
# short enough that an input stays cheap.
declare -A max_len=(
  [receive]=4096 [hayes_commands]=512 [dial_string]=512 [telnet]=4096 [phonebook]=1024
  [host_options]=1024 [dos_paths]=512 [config_record]=400 [seed_file]=400 [input_decoder]=1024
  [directory_file]=16384 [document_viewer]=16384 [qz7_frames]=1024 [key_record]=800 [key_list]=3000
  [s_key]=4400 [dsz_command]=512 [secure_handoff]=1024 [qz7_call]=1024
)
# How many processes fuzz a target side by side (sharing its corpus): more
# for the targets whose every input goes through the host's file system or
# a key agreement. TARGET:PROCESSES on the command line says otherwise.
declare -A workers=([dos_paths]=2 [config_record]=3 [seed_file]=2 [directory_file]=2
  [key_list]=2 [secure_handoff]=2 [qz7_call]=3)
targets=()
for arg in "$@"; do
  targets+=("${arg%%:*}")
  if [ "$arg" != "${arg%%:*}" ]; then workers[${arg%%:*}]="${arg#*:}"; fi
done
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(sed -n 's/^korvex_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$here/tests/fuzz/targets.cmake"))
fi

mkdir -p "$build"
# A build directory made by an earlier layout of the fuzz build is set up
# afresh.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
echo "building ${#targets[@]} fuzz targets in $build"
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_BUILD_TYPE=None \
  -DKORVEX_FUZZ=ON -DKORVEX_BENCH=OFF -DKORVEX_FUZZ_SANITIZE="${KORVEX_FUZZ_SANITIZE:-OFF}" \
  -DKORVEX_FUZZ_TRACE_CMP="${KORVEX_FUZZ_TRACE_CMP:-OFF}" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; echo "fuzz_all.sh: the fuzz build does not configure" >&2; exit 1; }
cmake --build "$build" -j"${KORVEX_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}" \
  >"$build/build.log" 2>&1 ||
  { tail -50 "$build/build.log"; echo "fuzz_all.sh: the fuzz targets do not build" >&2; exit 1; }

# The file targets make their temporary directories in memory when they can.
tmp="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then tmp=/dev/shm; fi

workers_of() {
  echo "${KORVEX_FUZZ_WORKERS:-${workers[$1]:-1}}"
}

# One libFuzzer process; its exit status goes beside its log. The outer time
# limit only guards against a process that stops answering altogether.
run_worker() {
  local t="$1" i="$2" rc=0
  TMPDIR="$tmp" timeout -k 10 "$((seconds + 300))" \
    "$build/${t}_fuzz" -max_total_time="$seconds" -max_len="${max_len[$t]:-4096}" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t/" ${KORVEX_FUZZ_FLAGS:-} \
    "$build/corpus/$t" "$here/tests/fuzz/corpus/$t" >"$build/logs/$t.$i.log" 2>&1 || rc=$?
  echo "$rc" >"$build/logs/$t.$i.rc"
}

processes=0
for t in "${targets[@]}"; do
  processes=$((processes + $(workers_of "$t")))
done
echo "fuzzing ${#targets[@]} targets for ${seconds} s each in ${processes} processes"
rm -rf "$build/logs"
mkdir -p "$build/logs"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  for ((i = 1; i <= $(workers_of "$t"); i++)); do run_worker "$t" "$i" & done
done
wait

# A final statistic of a libFuzzer log; 0 when the run ended without one.
stat_of() {
  local value
  value="$(sed -n "s/^stat::$1: *//p" "$2" | tail -1)"
  echo "${value:-0}"
}

status=0
printf '%-16s %14s %10s %8s %8s\n' target executions exec/s corpus findings
for t in "${targets[@]}"; do
  runs=0
  rate=0
  failed=0
  for log in "$build/logs/$t".*.log; do
    runs=$((runs + $(stat_of number_of_executed_units "$log")))
    rate=$((rate + $(stat_of average_exec_per_sec "$log")))
    # A process that ended early or without its final statistics did not
    # fuzz for the time asked.
    if [ "$(cat "${log%.log}.rc")" != 0 ] || ! grep -q '^stat::number_of_executed_units' "$log"; then
      failed=1
    fi
  done
  corpus="$(find "$build/corpus/$t" -type f | wc -l)"
  findings="$(find "$build/findings/$t" -type f | wc -l)"
  note=""
  if [ "$findings" -gt 0 ] || [ "$failed" -ne 0 ] ||
    grep -Eq "==[0-9]+== ?ERROR: |runtime error:|property broken" "$build/logs/$t".*.log; then
    note="  FAILED: see $build/logs/$t.*.log and $build/findings/$t/"
    status=1
  fi
  printf '%-16s %14s %10s %8s %8s%s\n' "$t" "$runs" "$rate" "$corpus" "$findings" "$note"
done
exit "$status"
