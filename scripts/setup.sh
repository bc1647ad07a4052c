#!/bin/sh
# usage: scripts/setup.sh   (-h, --help: this text)
#
# Installs every Debian package that the build, the tests, the benchmarks and
# the running programs need. Idempotent and non-interactive.
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
set -e
PACKAGES="
  build-essential cmake pkg-config git
  googletest libgtest-dev libgmock-dev
  liblog4cpp5-dev libtinyxml2-dev libparted-dev libfreetype-dev libpng-dev zlib1g-dev
  libx264-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libturbojpeg0-dev
  ffmpeg tstools dvbpsi-utils edid-decode imagemagick fonts-freefont-ttf console-data kbd
  bash-builtins iproute2 util-linux procps time socat netcat-openbsd tcpdump shellcheck
  clang libclang-rt-14-dev lld clang-format python3
  linux-perf valgrind
  dosfstools exfatprogs exfat-fuse ntfs-3g fusefat mtools parted e2fsprogs
"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi
