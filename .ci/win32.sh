#!/usr/bin/env bash
# Builds the 32-bit Windows DLL and runs the test programs under Wine, after
# installing what a fresh Debian 12 machine lacks for that. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
# wine32 belongs to the i386 architecture, which apt must know of first.
dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_cmd[@]}" dpkg --add-architecture i386
scripts/setup.sh g++-mingw-w64-i686 wine wine32:i386

cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
status=0
ctest --preset win32 --no-tests=error || status=$?
# Wine's server would linger a few seconds after the last test program.
WINEPREFIX="$PWD/build-win32/wine" wineserver -w || true
exit "$status"
