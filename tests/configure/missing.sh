#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# missing.sh SOURCE WORK: configure, each time with one of the packages the build needs hidden,
# fails and names that Debian package (and, for what only the tests need, -DMIDLINE_TESTS=OFF).
set -euo pipefail
source=$1 work=$2
mkdir -p "$work"
# pkg-config's own folders, each .pc file but the hidden one linked into a folder of its own.
IFS=: read -ra pc_path <<<"$(pkg-config --variable pc_path pkg-config)"
hide_module() {  # hide_module MODULE DIR: prints a PKG_CONFIG_LIBDIR without MODULE
  local module=$1 dir=$2
  rm -rf "$dir" && mkdir -p "$dir"
  for folder in "${pc_path[@]}"; do
    [ -d "$folder" ] || continue
    for pc in "$folder"/*.pc; do
      [ -e "$pc" ] && [ "$(basename "$pc")" != "$module.pc" ] && ln -sf "$pc" "$dir/"
    done
  done
  echo "$dir"
}
# case, how it is hidden (a pkg-config module, or cmake options), the words configure must say
cases=(
  "x11|module:x11|libx11-dev"
  "xft|module:xft|libxft-dev"
  "fontconfig|module:fontconfig|libfontconfig-dev"
  "freetype|module:freetype2|libfreetype-dev"
  "wayland-client|module:wayland-client|libwayland-dev"
  "wayland-protocols|module:wayland-protocols|Debian's wayland-protocols"
  "xkbcommon|module:xkbcommon|libxkbcommon-dev"
  "libsystemd|module:libsystemd|libsystemd-dev"
  "xtst|module:xtst|libxtst-dev"
  "xcursor|module:xcursor|libxcursor-dev"
  "xfixes|module:xfixes|libxfixes-dev"
  "unistring|cmake:-DCMAKE_IGNORE_PATH=/usr/include;/usr/lib/x86_64-linux-gnu;/usr/lib|libunistring-dev"
  "gtest|cmake:-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|libgtest-dev"
  "nlohmann-json|cmake:-DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON|nlohmann-json3-dev"
)
declare -A tests_only=([gtest]=1 [nlohmann-json]=1)
for c in "${cases[@]}"; do
  IFS='|' read -r name how package <<<"$c"
  dir=$work/$name
  rm -rf "$dir"
  (
    env=() options=()
    case $how in
      module:*) env=(PKG_CONFIG_LIBDIR="$(hide_module "${how#module:}" "$dir-pc")") ;;
      cmake:*) options=("${how#cmake:}") ;;
    esac
    env "${env[@]}" cmake -S "$source" -B "$dir" -DMIDLINE_TESTS=ON "${options[@]}" >"$dir.log" 2>&1
  ) &
done
wait
status=0
for c in "${cases[@]}"; do
  IFS='|' read -r name how package <<<"$c"
  log=$work/$name.log
  # CMake wraps its messages: read them as one line.
  said=$(tr -s ' \n' ' ' <"$log")
  if ! grep -q "Configuring incomplete" "$log"; then
    echo "missing.sh: without $name, configure passed" >&2; status=1
  elif ! grep -qF "$package" <<<"$said"; then
    echo "missing.sh: without $name, configure did not name $package:" >&2
    grep -A6 "CMake Error" "$log" | head -12 >&2; status=1
  elif [ -n "${tests_only[$name]:-}" ] && ! grep -qF -- "-DMIDLINE_TESTS=OFF" <<<"$said"; then
    echo "missing.sh: without $name, configure did not point at -DMIDLINE_TESTS=OFF" >&2; status=1
  fi
done
[ $status -eq 0 ] && echo "missing.sh: configure names each missing package"
exit $status
