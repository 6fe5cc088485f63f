#!/usr/bin/env bash
# Builds the receive-path fuzz target with clang++ and runs it for a bounded
# time on a copy of the seed corpus. Usage: run_receive_fuzz.sh BUILD_DIR SECONDS
# Exits 77 (skipped) when clang++ cannot link libFuzzer programs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build directory}"
seconds="${2:-20}"
clangxx="${CLANGXX:-$(command -v clang++ || command -v clang++-14 || true)}"
mkdir -p "$build"

if [ -z "$clangxx" ]; then
  echo "no clang++: fuzz target skipped"
  exit 77
fi
probe="$build/probe.cpp"
printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' >"$probe"
if ! "$clangxx" -fsanitize=fuzzer "$probe" -o "$build/probe" 2>"$build/probe.log"; then
  echo "$clangxx cannot link -fsanitize=fuzzer (see $build/probe.log): fuzz target skipped"
  exit 77
fi

cmake -S "$here/project" -B "$build/project" -DCMAKE_CXX_COMPILER="$clangxx" \
  -DCMAKE_BUILD_TYPE=None >"$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build/project" -j"$(nproc)" --target receive_fuzz >"$build/build.log" ||
  { tail -50 "$build/build.log"; exit 1; }

# New inputs go to the work corpus; the seeds in the tree stay as they are.
mkdir -p "$build/corpus"
cd "$build"
exec "$build/project/receive_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=30 \
  -rss_limit_mb=2048 -print_final_stats=1 "$build/corpus" "$here/corpus/receive"
