#!/bin/sh
# A game directory whose Data folder lives on another drive: GAME/Data is a link to the
# Data folder of a tmpfs mapped as drive O:, so Wine shows it as a mount point onto a
# volume of its own and a move from GAME into it fails as it does between two disks.
#   other_drive.sh start PREFIX DIR GAME    (as root; otherwise nothing is made and the tests skip)
#   other_drive.sh stop PREFIX DIR GAME
set -u
prefix=$2
dir=$3
game=$4
case $1 in
  start)
    rm -rf "$game"
    mkdir -p "$dir" "$prefix/dosdevices"
    mountpoint -q "$dir" || mount -t tmpfs -o size=64m tmpfs "$dir" 2>/dev/null || exit 0
    rm -rf "$dir/Data"
    mkdir -p "$dir/Data" "$game/Map" "$game/Wav"
    ln -sfn "$dir/Data" "$game/Data"
    ln -sfn "$dir" "$prefix/dosdevices/o:"
    ;;
  stop)
    rm -f "$prefix/dosdevices/o:"
    rm -rf "$game"
    mountpoint -q "$dir" && umount "$dir"
    ;;
esac
exit 0
