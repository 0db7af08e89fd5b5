#!/usr/bin/env bash
# Installs what is needed, builds the programs and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${NUVV_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVV_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$(nproc)"

client="$build_dir/nuvv_gui/ZubbAppBeta"
if [ -x "$client" ]; then
    exec "$client" "$@"
fi
echo "The libraries are built; the client program ZubbAppBeta is not part of the build yet."
