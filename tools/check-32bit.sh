#!/usr/bin/env bash
# The 32-bit build is the one players get: a machine that cannot run it cannot test it.
# Stops the test command with the reason instead of letting 32-bit runs go missing.
set -u
if ! out=$(/usr/lib/wine/wine --version 2>&1); then
  echo "This machine cannot run 32-bit programs: '/usr/lib/wine/wine --version' says: $out" >&2
  case "$out" in
    *"Exec format error"*) echo "The kernel lacks IA32 emulation (CONFIG_IA32_EMULATION, or ia32_emulation=0 at boot)." >&2 ;;
    *) echo "Is Debian's wine32:i386 installed (tools/setup.sh installs it)?" >&2 ;;
  esac
  exit 1
fi
