#!/usr/bin/env bash
# The fuzz step of the test command: every fuzz target built with clang++ and
# libFuzzer under AddressSanitizer (with LeakSanitizer) and UBSan, and run
# side by side for a few seconds on its seeds. Fails when the fuzz build does
# not build, or a target crashes, hangs, leaks or finds a broken property.
# Usage: scripts/fuzz_test.sh [SECONDS per target, default 5]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
KORVEX_FUZZ_BUILD="${KORVEX_FUZZ_BUILD:-$here/build-fuzz-test}" KORVEX_FUZZ_SANITIZE=ON \
  KORVEX_FUZZ_WORKERS=1 exec "$here/bench/fuzz_all.sh" "${1:-5}"
