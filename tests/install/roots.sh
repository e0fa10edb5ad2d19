# SPDX-License-Identifier: MIT
# Shared by the scripts that work in Debian roots (sourced): a minimal Debian of a release, made
# once with debootstrap and kept, and commands run inside a root.
mirror=http://deb.debian.org/debian

# want_of WHAT: the test cannot run here for want of WHAT; it says so and is skipped (exit 77, the
# tests' SKIP_RETURN_CODE), or fails where MIDLINE_REQUIRE_ALL=1 (./build.sh test).
want_of() {
  echo "$(basename "$0"): needs $1" >&2
  [ "${MIDLINE_REQUIRE_ALL:-}" = 1 ] && exit 1
  exit 77
}

[ "$(id -u)" -eq 0 ] || want_of "root (debootstrap and chroot)"
for tool in debootstrap unshare chroot; do
  command -v "$tool" >/dev/null || want_of "$tool (Debian's ${tool/unshare/util-linux}), which is not installed"
done

# minbase SUITE CACHE: prints the path of SUITE's minimal system (debootstrap's minbase, from
# Debian's archive), made in CACHE when missing. Callers copy it.
minbase() {
  local suite=$1 cache=$2
  local base=$cache/$suite-minbase
  if [ ! -f "$base/.complete" ]; then
    getent ahosts deb.debian.org >/dev/null || want_of "Debian's archive (deb.debian.org), which this machine cannot reach"
    echo "making a minimal $suite in $base (once)" >&2
    rm -rf "$base"
    mkdir -p "$cache"
    debootstrap --variant=minbase "$suite" "$base" "$mirror" >"$cache/$suite-debootstrap.log" 2>&1 ||
      { tail -20 "$cache/$suite-debootstrap.log" >&2; echo "debootstrap $suite failed" >&2; exit 1; }
    cp /etc/resolv.conf "$base/etc/resolv.conf"
    chroot "$base" apt-get clean
    touch "$base/.complete"
  fi
  echo "$base"
}

# in_root ROOT ARCHIVES COMMAND...: COMMAND in ROOT with its own /proc, /sys and the host's /dev,
# a clean environment, and apt's downloads kept in ARCHIVES (one folder per root, so that a
# package comes from the archive once). The mounts end with the command. With NO_NETWORK set,
# in a network of its own: X servers and buses there meet none of the host's.
in_root() {
  local root=$1 archives=$2
  shift 2
  mkdir -p "$archives/partial"
  local net=()
  [ -n "${NO_NETWORK:-}" ] && net=(--net)
  unshare --mount --fork "${net[@]}" sh -c '
    r=$0 a=$1; shift
    if [ -n "${NO_NETWORK:-}" ]; then ip link set lo up || exit 1; fi
    mount -t proc proc "$r/proc" && mount -t sysfs sys "$r/sys" && mount --rbind /dev "$r/dev" &&
      mount --bind "$a" "$r/var/cache/apt/archives" || exit 1
    exec chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive "$@"' "$root" "$archives" "$@"
}

# install_in_fresh_root NAME SUITE BASE DEB CACHE ROOT [APT OPTIONS...]: ROOT made anew as a copy
# of BASE (SUITE's minimal system) with the package DEB installed by apt, its log in ROOT.apt.log;
# NAME, the calling script, says what failed. apt's downloads are kept per root in CACHE.
install_in_fresh_root() {
  local name=$1 suite=$2 base=$3 deb=$4 cache=$5 root=$6
  shift 6
  rm -rf "$root"
  mkdir -p "$(dirname "$root")"
  cp -a "$base" "$root"
  cp "$deb" "$root/tmp/"
  local inside archives=$cache/archives-$(basename "$root")
  inside=/tmp/$(basename "$deb")
  in_root "$root" "$archives" apt-get update -qq
  in_root "$root" "$archives" apt-get install -y -qq "$@" "$inside" >"$root.apt.log" 2>&1 ||
    { cat "$root.apt.log" >&2; echo "$name: apt could not install $inside in $suite" >&2; exit 1; }
}
