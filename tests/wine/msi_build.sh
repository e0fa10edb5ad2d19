#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# msi_build.sh SOURCE BUILD WORK: the installer step (cmake/Msi.cmake) on the 32-bit cross build
# BUILD's files, as a build folder made by hand runs it: into a folder that does not exist yet it
# makes the MSI; with a wixl that ends with 0 but writes nothing it fails, naming the file, and
# leaves none.
set -euo pipefail
source=$1 build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
faults=0
# wixl takes a source file's path only relative to where it runs.
res=$(realpath --relative-to="$build" "$source/res")
step() {  # step WIXL OUTPUT: the installer step with that wixl
  (cd "$build" && cmake -DWIXL="$1" -DMSIBUILD="$(command -v msibuild)" -DPYTHON=/usr/bin/python3 \
    -DARCH=x86 -DVERSION=0.1.0 "-DMANUFACTURER=the midline developers" \
    -DHOMEPAGE=https://midline.example.org -DHELPLINK=https://midline.example.org/help \
    -DICON="$res/MAINICON.ico" -DEXE=app/midline.exe -DREADME=res/install/README.txt \
    -DLICENCE=res/install/LICENSE.txt -DWXS="$res/midline.wxs" -DOUTPUT="$2" \
    -P "$source/cmake/Msi.cmake")
}
made=$work/not/yet/made/midline.msi
if ! step "$(command -v wixl)" "$made" >"$work/made.log" 2>&1 || [ ! -s "$made" ]; then
  cat "$work/made.log" >&2
  echo "msi_build.sh: no MSI in a folder that did not exist" >&2
  faults=1
fi
silent=$work/silent/midline.msi
if step /bin/true "$silent" >"$work/silent.log" 2>&1; then
  echo "msi_build.sh: a wixl that wrote nothing passed as a build" >&2
  faults=1
# CMake wraps a long message at its spaces: the words are compared with the lines joined.
elif [[ "$(tr -s ' \n' '  ' <"$work/silent.log")" != *"$silent: wixl could not build it"* ]]; then
  cat "$work/silent.log" >&2
  echo "msi_build.sh: the failure does not name the file" >&2
  faults=1
fi
[ ! -e "$silent" ] || { echo "msi_build.sh: $silent left behind" >&2; faults=1; }
[ "$faults" -eq 0 ] || exit 1
echo "msi_build.sh: the MSI made into a new folder; a wixl that wrote nothing failed the build"
rm -rf "$work"
