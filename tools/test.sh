#!/usr/bin/env bash
# The test command: sets up what is missing, builds the host preset and both Windows builds
# (win32, the build players get, and win64), and runs every tier: host rules; the Windows,
# process, end-to-end and signed-updates tests of each Windows build under Wine, the two
# builds side by side, each with its own prefix, Wine server and Xvfb; the page tests.
# Arguments go to both Windows ctest runs (e.g. -R download).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
tools/check-32bit.sh

host_build=$(cmake --preset host | sed -n 's/^-- Build files have been written to: //p')
[ -n "$host_build" ] || { echo "configuring the host preset named no build folder"; exit 1; }
cmake --build --preset host
ctest --preset host

builds=(win32 win64)
for b in "${builds[@]}"; do
  # The Windows tests make their packages with the publishing tool of the host build above.
  cmake --preset "$b" -DLOGINTARN_PUBLISH_TOOL="$host_build/bin/tarnpublish" >/dev/null
  cmake --build --preset "$b"
done

source tools/session.sh
trap session_stop EXIT
pids=()
for b in "${builds[@]}"; do
  # Tests that were skipped (those that need root, when started without it) list themselves here.
  rm -f "$root/build/$b/tests-not-run.txt"
  session_start "$root/build/$b"
  # Each line says which build it comes from; each run keeps its own prefix and server.
  (
    set -o pipefail
    ctest --preset "$b" "$@" 2>&1 | sed -u "s/^/[$b] /"
  ) &
  pids+=($!)
done
failed=()
for i in "${!builds[@]}"; do
  wait "${pids[$i]}" || failed+=("${builds[$i]}")
done
# Without root, the tests that need it (a tmpfs, port 21, a network namespace) skip; as root
# they run, and fail when what they need is missing. Never a silent skip: one line names them.
not_run=""
for b in "${builds[@]}"; do
  list="$root/build/$b/tests-not-run.txt"
  [ -s "$list" ] && not_run="$not_run [$b] $(paste -sd ';' "$list" | sed 's/;/; /g')"
done
[ -n "$not_run" ] && echo "Tests that did not run:$not_run"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Windows tests failed on: ${failed[*]}"
  exit 1
fi
echo "Windows tests passed on: ${builds[*]}"

if [ -x tests/page/run.sh ]; then
  tests/page/run.sh
fi
