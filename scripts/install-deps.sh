#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test. Safe to run again.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache mold lld
  # the test build's compiler, with its sanitizer runtimes
  clang libclang-rt-14-dev
  # Qt 5.15
  qtbase5-dev qtbase5-private-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev
  qtdeclarative5-dev qtmultimedia5-dev libqt5multimedia5-plugins qtwebengine5-dev
  qttools5-dev qttools5-dev-tools
  qml-module-qtquick2 qml-module-qtquick-controls qml-module-qtquick-layouts qml-module-qtmultimedia
  # libraries
  libkf5archive-dev libssl-dev openssl liblzma-dev zlib1g-dev libpng-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  libx11-dev libxss-dev libxrandr-dev libegl-dev
  # graphics and media runtime
  libegl1 libgles2 libegl-mesa0 libgl1-mesa-dri
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav ffmpeg pulseaudio pulseaudio-utils
  # display, bus and screenshots in tests
  xvfb xauth x11-utils xdotool imagemagick dbus dbus-bin sqlite3
  # a window manager, for the suites that need windows framed
  openbox
  # a tray host, for the suites that quit the client with a tray present
  trayer
  # SQLite fault injection in the storage tests
  libsqlite3-dev
  # fonts
  fonts-dejavu-core fonts-noto-color-emoji fonts-wine
  # generated data
  python3 python3-phonenumbers python3-pil publicsuffix unicode-data
  # the country flags
  iso-flags-svg
  # network tests and the local test service
  iproute2 libcpp-httplib-dev
  # reading back the encrypted log archives in tests
  p7zip-full
  # the yardstick of the phone-number benchmark
  libphonenumber-dev
  # the installer banner plug-in: cross-built for 32 and 64 bits, resources read back, the 64-bit
  # DLL run under Wine
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
  wine wine64 icoutils
)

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
