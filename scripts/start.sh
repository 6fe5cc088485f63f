#!/usr/bin/env bash
# Fresh machine to running terminal: install, build, run on the built-in defaults.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"
exec "$here/build/korvex" "$@"
