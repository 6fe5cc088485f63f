#!/usr/bin/env bash
# Fresh machine to test results: install, build with AddressSanitizer and
# UndefinedBehaviorSanitizer, run every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build-test" -DKORVEX_SANITIZE=ON
cd "$here/build-test"
ctest --output-on-failure -j "$(nproc)" --timeout 300
