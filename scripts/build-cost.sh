#!/usr/bin/env bash
# Builds the whole project and its tests from scratch, with the compiler cache off, in a
# temporary folder, and prints what the build cost: CPU seconds (user + sys), wall time and
# the steps by kind (scripts/ninja-steps.sh). scripts/ci-cost.sh measures the whole CI run.
#
#   scripts/build-cost.sh [-D<variable>=<value> ...] [--help]
#
# The -D and -U options go to the CMake configure step; JOBS sets the build's jobs (one per
# core).
set -euo pipefail
source "$(dirname "$0")/usage.sh"
for argument in "$@"; do
  case "$argument" in
    -h | --help) print_usage "$0"; exit 0 ;;
    -D?* | -U?*) ;;
    *) refuse_usage "$0" "takes only -D and -U options for CMake, not \"$argument\"" ;;
  esac
done
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(mktemp -d "${TMPDIR:-/tmp}/zubb-build-cost.XXXXXX")
trap 'rm -rf "$build_dir"' EXIT
jobs=${JOBS:-$(nproc)}
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || refuse_usage "$0" "JOBS takes a positive number, not \"$jobs\""

export CCACHE_DISABLE=1
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUVV_BUILD_TESTS=ON "$@" >/dev/null

# Children's CPU time as the kernel counts it, read before and after the build.
read -r user0 sys0 < <(awk '{print $14+$16, $15+$17}' /proc/$$/stat)
start=$(date +%s.%N)
bash -c "cmake --build '$build_dir' -j '$jobs' >/dev/null"
end=$(date +%s.%N)
ticks=$(getconf CLK_TCK)
read -r user1 sys1 < <(awk '{print $14+$16, $15+$17}' /proc/$$/stat)

awk -v u0="$user0" -v s0="$sys0" -v u1="$user1" -v s1="$sys1" -v t="$ticks" -v a="$start" -v b="$end" -v j="$jobs" 'BEGIN {
    u = (u1 - u0) / t; s = (s1 - s0) / t
    printf "jobs %d\nCPU seconds %.0f (user %.0f, sys %.0f)\nwall seconds %.0f\n", j, u + s, u, s, b - a
}'

bash scripts/ninja-steps.sh "$build_dir"
