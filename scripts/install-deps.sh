#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running the client and the development
# service need; with --tests also those of the test suites, the test build's compiler and the
# installer banner plug-in. Safe to run again: only missing packages are installed.
#
#   scripts/install-deps.sh [--tests] [--help]
#
# As root it runs apt-get itself, otherwise through sudo.
set -euo pipefail
source "$(dirname "$0")/usage.sh"

case "${1:-}" in
  "") tests="" ;;
  --tests) tests=yes ;;
  -h | --help) print_usage "$0"; exit 0 ;;
  *) refuse_usage "$0" "takes --tests alone, not \"$1\"" ;;
esac
[ $# -le 1 ] || refuse_usage "$0" "takes --tests alone, not also \"$2\""

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache mold
  # Qt 5.15
  qtbase5-dev qtbase5-private-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev
  qtdeclarative5-dev qtmultimedia5-dev libqt5multimedia5-plugins qtwebengine5-dev
  qml-module-qtquick2 qml-module-qtquick-controls qml-module-qtquick-layouts qml-module-qtmultimedia
  # libraries; SQLite also for the account cache's long lists, cpp-httplib for the development service
  libkf5archive-dev libssl-dev liblzma-dev zlib1g-dev libpng-dev libsqlite3-dev libcpp-httplib-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  libx11-dev libxcb-screensaver0-dev libxrandr-dev libegl-dev libfontconfig-dev
  # graphics and media at run time
  libegl1 libgles2 libegl-mesa0 libgl1-mesa-dri dbus
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # fonts
  fonts-dejavu-core fonts-noto-color-emoji
  # the pictures and data drawn at build time
  python3 python3-phonenumbers python3-pil publicsuffix unicode-data imagemagick
  # the country flags
  iso-flags-svg
)
if [ -n "$tests" ]; then
  packages+=(
    # the test build's compiler, with its sanitizer runtimes, and its linker
    clang libclang-rt-14-dev lld
    # the translation tools of the menu's language suite
    qttools5-dev qttools5-dev-tools
    # display, bus, window manager, tray host and screenshots
    xvfb xauth x11-utils xdotool dbus-bin openbox trayer
    # a private sound server, and the recorded sound read back
    pulseaudio pulseaudio-utils ffmpeg
    # ciphers, databases, network namespaces and archives read back
    openssl sqlite3 iproute2 p7zip-full
    # the yardstick of the phone-number benchmark
    libphonenumber-dev
    # the installer banner plug-in: cross-built for 32 and 64 bits, resources read back, the
    # 64-bit DLL run under Wine
    g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
    wine wine64 icoutils fonts-wine
  )
fi

# One query for all: dpkg-query names the packages it knows (and complains about the others).
# A package whose triggers another apt run has yet to process is installed all the same.
declare -A installed=()
while read -r name status; do
  case "$status" in
    installed | triggers-pending | triggers-awaited) installed[$name]=1 ;;
  esac
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
