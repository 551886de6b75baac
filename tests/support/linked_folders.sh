#!/bin/sh
# Game folders whose launcher folders are links to somewhere else, as anyone who can write a
# game folder could make them. Wine has no junctions and its CreateSymbolicLink does nothing,
# so they are the system's symbolic links, made here: DIR/<case>/~ltunpack (and
# DIR/downloads/~ltdownload) lead to DIR/elsewhere/<case>. Also the share \\localhost\share,
# which Wine maps to PREFIX/dosdevices/unc/localhost/share, for a staging ledger to name.
#   linked_folders.sh start PREFIX DIR
#   linked_folders.sh stop PREFIX DIR
set -eu
prefix=$2
dir=$3
case $1 in
  start)
    rm -rf "$dir"
    for name in leftovers extract patch downloads; do
      mkdir -p "$dir/$name" "$dir/elsewhere/$name"
    done
    mkdir -p "$dir/elsewhere/ledger"
    for name in leftovers extract patch; do ln -s "$dir/elsewhere/$name" "$dir/$name/~ltunpack"; done
    ln -s "$dir/elsewhere/downloads" "$dir/downloads/~ltdownload"
    mkdir -p "$prefix/dosdevices/unc/localhost/share"
    ;;
  stop)
    rm -rf "$dir" "$prefix/dosdevices/unc/localhost"
    ;;
esac
