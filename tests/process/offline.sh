#!/usr/bin/env bash
# Runs the offline-start test program with a Wine server of its own inside a network that
# has only the loopback interface, so the system answers the connection test offline. When
# the program writes "connect" beside itself, a link comes up and the system is online.
# Usage: offline.sh <build dir> <launcher exe> <test exe> <source dir>
set -eu
build=$1 launcher=$2 driver=$3 src=$4
# A network namespace needs root. Started without root the test does not run and is listed
# as not run (exit 77: skipped); as root, whatever is missing fails it by name.
if [ "$(id -u)" != 0 ]; then
  echo "process_offline (needs root: a network namespace of its own)" >>"$build/tests-not-run.txt"
  echo "not run: a network namespace of its own needs root"
  exit 77
fi
for tool in unshare ip; do
  command -v "$tool" >/dev/null || { echo "missing: the $tool command (util-linux, iproute2)"; exit 1; }
done
if ! error=$(unshare -n true 2>&1); then
  echo "missing: a network namespace of its own (unshare -n failed: $error)"
  exit 1
fi
work="$build/offline"
"$src/tools/mapped-prefix.sh" "$build/wineprefix" "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LC_ALL=zh_CN.UTF-8 HOME="$work/home"
export WINEDLLOVERRIDES="winedbg.exe=d"
dir="$WINEPREFIX/drive_c/offline-test"
mkdir -p "$dir"
cp "$launcher" "$dir/LoginTarn.exe"
cp "$driver" "$dir/"
exec unshare -n bash -c '
  set -u
  dir=$1 program=$2
  ip link set lo up
  /usr/lib/wine/wineserver -p
  trap "/usr/lib/wine/wineserver -k 2>/dev/null || true" EXIT
  cd "$dir"
  /usr/lib/wine/wine "C:\\offline-test\\$program" --gtest_color=no &
  test=$!
  while kill -0 $test 2>/dev/null && [ ! -e connect ]; do sleep 0.1; done
  if [ -e connect ]; then
    ip link add online0 type veth peer name online1 && ip addr add 10.77.0.1/24 dev online0 &&
      ip link set online0 up && ip link set online1 up && ip route add default via 10.77.0.2 dev online0
  fi
  wait $test' offline "$dir" "$(basename "$driver")"
