#!/usr/bin/env bash
# Fresh machine to test results: install, build with AddressSanitizer and
# UndefinedBehaviorSanitizer, run every test; then build the fuzz targets with
# libFuzzer and run each for a few seconds (scripts/fuzz_test.sh). Fails when
# either part fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build-test" -DKORVEX_SANITIZE=ON
status=0
(cd "$here/build-test" && ctest --output-on-failure -j "$(nproc)" --timeout 300) || status=1
"$here/scripts/fuzz_test.sh" || status=1
exit "$status"
