#!/usr/bin/env bash
# Configures a build folder the way scripts/run-client.sh builds the client and the development
# service: optimised with debug information, without the tests. A folder configured already is
# left as it is (the build re-configures itself when a CMake file changed).
#
#   scripts/configure-client.sh <build folder> [<source folder>] [--help]
#
# The source folder is this script's tree unless given (scripts/bench-figures.sh builds an
# older revision's sources this way too).
set -euo pipefail
source "$(dirname "$0")/usage.sh"
case "${1-}" in
  -h | --help) print_usage "$0"; exit 0 ;;
  -*) refuse_usage "$0" "has no option \"$1\"" ;;
esac
[ $# -ge 1 ] && [ $# -le 2 ] || refuse_usage "$0" "takes a build folder and, optionally, a source folder"
build_dir=$1
source_dir=${2:-$(dirname "$0")/..}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "$(basename "$0"): configuring the build folder $build_dir (once)"
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVV_BUILD_TESTS=OFF
fi
