#!/usr/bin/env bash
# Checks that the build also works with CMake's default generator, not only with Ninja:
# configures a second build folder with it and runs one suite's moc step there (moc
# writes into a folder the configure step has to make).
#
#   scripts/check-default-generator.sh [--help]
set -euo pipefail
source "$(dirname "$0")/usage.sh"
take_no_arguments "$0" "$@"
cd "$(dirname "$0")/.."

build_dir=$(mktemp -d)
trap 'rm -rf "$build_dir"' EXIT
if ! cmake -S . -B "$build_dir" -DNUVV_BUILD_TESTS=ON > "$build_dir/configure.log" 2>&1; then
    cat "$build_dir/configure.log"
    exit 1
fi
suite=tests/nuvv_core/librarylayout
make -C "$build_dir" -f "$suite/CMakeFiles/tst_librarylayout.dir/build.make" \
    "$suite/tst_librarylayout_moc/tst_librarylayout.moc"
echo "the default generator builds"
