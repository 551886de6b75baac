#!/usr/bin/env bash
# Runs the launcher-runs test program in a Wine prefix of its own: its launchers are closed and
# timed, and under a bare Xvfb every hide of a window that Wine leaves to a window manager
# waits two seconds for one that is not there. This prefix has Wine manage its windows itself,
# as a desktop with a window manager answers at once. Z: stays, for the operator site's files.
# Usage: progress.sh <build dir> <test exe> <source dir>
set -eu
build=$1 driver=$2 src=$3
work="$build/progress"
"$src/tools/mapped-prefix.sh" "$build/wineprefix" "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LC_ALL=zh_CN.UTF-8 HOME="$work/home"
export WINEDLLOVERRIDES="winedbg.exe=d"
ln -sfn / "$WINEPREFIX/dosdevices/z:"

test_dir="$WINEPREFIX/drive_c/progress-test"
mkdir -p "$test_dir/player"
cp "$driver" "$build/bin/Client.exe" "$test_dir/"
cp "$build/player/LoginTarn.exe" "$test_dir/player/"

/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
/usr/lib/wine/wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
cd "$test_dir"
/usr/lib/wine/wine "C:\\progress-test\\$(basename "$driver")" --gtest_color=no
