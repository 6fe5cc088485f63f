# What the tests and bench scripts that run programs in the background
# share; sourced by them. A work directory, and the programs started (their
# pids in `pids`) ended and the descriptors 3 and 4 closed on every way out.
work=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&- 4>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
