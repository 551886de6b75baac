#!/bin/sh
# A small drive D: for the tests of a full disk: a tmpfs mapped into the Wine prefix.
#   full_disk.sh start PREFIX DIR    (as root; otherwise nothing is mapped and the tests skip)
#   full_disk.sh stop PREFIX DIR
set -u
prefix=$2
dir=$3
case $1 in
  start)
    mkdir -p "$dir" "$prefix/dosdevices"
    mountpoint -q "$dir" || mount -t tmpfs -o size=12m tmpfs "$dir" 2>/dev/null || exit 0
    ln -sfn "$dir" "$prefix/dosdevices/d:"
    ;;
  stop)
    rm -f "$prefix/dosdevices/d:"
    mountpoint -q "$dir" && umount "$dir"
    ;;
esac
exit 0
