#!/usr/bin/env bash
# Uses libtunex the way a host project does, from installed trees only: the
# native build and the Windows build are each installed into a temporary
# prefix, and the example host is built against them with find_package(tunex)
# and with pkg-config and run; the Python module is imported from the prefix,
# and installed with pip on its own; the manual page is read with man. Run
# after the default and win32 builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh pkg-config man-db python3-setuptools python3-pip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# Nothing may reach into the build tree: a host has only the prefix.
export -n TUNEX_LIB LD_LIBRARY_PATH PYTHONPATH 2>/dev/null || true
unset TUNEX_LIB LD_LIBRARY_PATH PYTHONPATH

echo "-- install into a temporary prefix"
cmake --install build --prefix "$prefix" >/dev/null
version=$("$prefix/bin/tunex" --version)
echo "$version"

# Each run gets an empty folder of its own.
run_example() {
  local program=$1 folder
  folder=$(mktemp -d "$work/db.XXXX")
  "$program" "$folder"
}

echo "-- the example host with find_package(tunex)"
cmake -S examples -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
run_example "$work/with-cmake/tunex-example"

echo "-- the example host with pkg-config"
libdir=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=libdir tunex)
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C examples \
  EXAMPLE="$work/with-pkg-config"
LD_LIBRARY_PATH=$libdir run_example "$work/with-pkg-config"

echo "-- the Python module from the prefix"
python_dir=$(find "$prefix" -path '*/site-packages/tunex' -type d)
python_dir=${python_dir%/tunex}
cat >"$work/use.py" <<'PY'
import sys
import tempfile

import tunex

with tempfile.TemporaryDirectory() as folder:
    with tunex.Catalogue(folder) as catalogue:
        top = catalogue.add(tunex.KIND_FOLDER, "", "Music")
        catalogue.add(tunex.KIND_TRACK, "Music", "01 Dawn.flac", title="Dawn", top="Rock")
        catalogue.rebuild()
        names = [entry.name for entry in catalogue.browse(top)]
    assert names == ["Dawn"], names
print("tunex", tunex.__version__, "from", tunex.lib._name)
assert tunex.lib._name.startswith(sys.argv[1]), "the library of the prefix"
assert "tunex " + tunex.__version__ == sys.argv[2], "the version of the tool"
PY
PYTHONPATH=$python_dir /usr/bin/python3 "$work/use.py" "$prefix" "$version"
PYTHONPATH=$python_dir TUNEX_HEADER=$prefix/include/tunex.h PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m unittest discover -s python/tests

echo "-- the Python module installed with pip, finding the library through TUNEX_LIB"
# A copy, so that the build leaves nothing in the source tree; setup.py
# reads the version from the CMakeLists.txt above it.
mkdir "$work/source"
cp -r python CMakeLists.txt "$work/source/"
/usr/bin/python3 -m pip install --quiet --no-build-isolation --no-index --no-deps \
  --disable-pip-version-check --root-user-action=ignore \
  --target "$work/pip" "$work/source/python"
TUNEX_LIB=$libdir/libtunex.so.1 PYTHONPATH=$work/pip /usr/bin/python3 "$work/use.py" "$libdir" "$version"

echo "-- the manual page, found by man through the prefix's bin on PATH"
env -u MANPATH PATH="$prefix/bin:$PATH" man -P cat tunex | grep -q "tunex \[OPTIONS\] SUBCOMMAND"

echo "-- the Windows DLL installed into a prefix, the example host built against it"
win_prefix=$work/win32-prefix
cmake --install build-win32 --prefix "$win_prefix" >/dev/null
cmake -S examples -B "$work/with-mingw" --toolchain "$PWD/cmake/mingw-i686.cmake" \
  -Dtunex_DIR="$win_prefix/lib/cmake/tunex" >/dev/null
cmake --build "$work/with-mingw" >/dev/null
# Wine finds the DLL beside the program, as Windows does.
cp "$win_prefix/bin/libtunex.dll" "$work/with-mingw/"
(
  cd "$work/with-mingw"
  mkdir db
  export WINEPREFIX=$OLDPWD/build-win32/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  wine tunex-example.exe db
  wineserver -w || true
)
echo "-- every consumer built and ran"
