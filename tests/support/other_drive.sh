#!/bin/sh
# A game directory whose Data folder lives on another drive: GAME/Data is a link to the
# Data folder of a tmpfs mapped as drive O:, so Wine shows it as a mount point onto a
# volume of its own and a move from GAME into it fails as it does between two disks.
# Mounting needs root. DIR.state tells the test what came of it, as full_disk.sh does:
# "ready", "not root: ..." (the test skips and is listed as not run) or "missing: ..." (as
# root: the test fails with that text).
#   other_drive.sh start PREFIX DIR GAME
#   other_drive.sh stop PREFIX DIR GAME
set -u
prefix=$2
dir=$3
game=$4
state="$dir.state"
case $1 in
  start)
    rm -rf "$game" "$state"
    if [ "$(id -u)" != 0 ]; then
      echo "not root: a tmpfs mounted at $dir, mapped as drive O:" >"$state"
      exit 0
    fi
    mkdir -p "$dir" "$prefix/dosdevices"
    if ! mountpoint -q "$dir" && ! error=$(mount -t tmpfs -o size=64m tmpfs "$dir" 2>&1); then
      echo "missing: a tmpfs at $dir (mount -t tmpfs failed: $error)" | tee "$state"
      exit 0
    fi
    rm -rf "$dir/Data"
    mkdir -p "$dir/Data" "$game/Map" "$game/Wav"
    ln -sfn "$dir/Data" "$game/Data"
    ln -sfn "$dir" "$prefix/dosdevices/o:"
    echo ready >"$state"
    ;;
  stop)
    rm -f "$prefix/dosdevices/o:" "$state"
    rm -rf "$game"
    mountpoint -q "$dir" && umount "$dir"
    ;;
esac
exit 0
