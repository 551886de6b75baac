#!/bin/sh
# A small disk for the tests of a full disk: a 12 MiB tmpfs at DIR (Wine reports error 112
# when it fills up), mapped as drive D: of the Wine prefix PREFIX when one is given.
# Mounting needs root. DIR.state tells the tests what came of it: "ready", "not root: ..."
# (the test command was started without root: the tests skip and are listed as not run) or
# "missing: ..." (as root: the tests fail with that text).
#   full_disk.sh start DIR [PREFIX]
#   full_disk.sh stop DIR [PREFIX]
set -u
dir=$2
prefix=${3:-}
state="$dir.state"
case $1 in
  start)
    rm -f "$state"
    [ -n "$prefix" ] && rm -f "$prefix/dosdevices/d:"
    if [ "$(id -u)" != 0 ]; then
      echo "not root: a 12 MiB tmpfs mounted at $dir" >"$state"
      exit 0
    fi
    mkdir -p "$dir"
    # A fresh disk for every run: whatever an earlier run left fills it.
    mountpoint -q "$dir" && umount "$dir"
    if ! error=$(mount -t tmpfs -o size=12m tmpfs "$dir" 2>&1); then
      echo "missing: a 12 MiB tmpfs at $dir (mount -t tmpfs failed: $error)" | tee "$state"
      exit 0
    fi
    if [ -n "$prefix" ]; then
      mkdir -p "$prefix/dosdevices"
      ln -sfn "$dir" "$prefix/dosdevices/d:"
    fi
    echo ready >"$state"
    ;;
  stop)
    [ -n "$prefix" ] && rm -f "$prefix/dosdevices/d:"
    mountpoint -q "$dir" && umount "$dir"
    rm -f "$state"
    ;;
esac
exit 0
