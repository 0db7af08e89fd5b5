#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang as libFuzzer targets under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a given time.
# A crash input found is kept in tests/fuzz/<target>/crashes/ (commit it: the normal
# build replays it from then on); the growing corpus stays in the build folder.
#
#   scripts/fuzz.sh [-t seconds per target] [-j targets at once] [-n] [target ...] [--help]
#
# Without targets every target runs (300 s each, one at a time); -n runs the targets as last
# built. A target is a folder of tests/fuzz. Builds in build-fuzz (or NUVV_FUZZ_BUILD_DIR)
# with 4 jobs (or NUVV_FUZZ_BUILD_JOBS). Needs clang-14 and libclang-rt-14-dev.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."

seconds=300
parallel=1
build=1
case "${1-}" in
  -h | --help) print_usage "$0"; exit 0 ;;
esac
while getopts ":t:j:n" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    n) build=0 ;;
    :) refuse_usage "$0" "-$OPTARG needs a number" ;;
    *)
      # getopts reads --name as the option "-" followed by letters.
      unknown=${!OPTIND-}
      [[ "$unknown" == --* ]] || unknown=-$OPTARG
      refuse_usage "$0" "has no option \"$unknown\""
      ;;
  esac
done
shift $((OPTIND - 1))
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || refuse_usage "$0" "-t takes a positive number of seconds, not \"$seconds\""
[[ "$parallel" =~ ^[1-9][0-9]*$ ]] || refuse_usage "$0" "-j takes a positive number of targets, not \"$parallel\""
for name in "$@"; do
  [[ "$name" =~ ^[a-z0-9]+$ ]] && [ -d "tests/fuzz/$name/corpus" ] ||
    refuse_usage "$0" "has no target \"$name\" (one of: $(cd tests/fuzz && echo */corpus | sed 's|/corpus||g'))"
done

build_dir=${NUVV_FUZZ_BUILD_DIR:-build-fuzz}
if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find tests/fuzz -mindepth 2 -maxdepth 2 -name corpus -type d | sort | xargs -n1 dirname | xargs -n1 basename)
fi

if [ "$build" -eq 1 ]; then
  CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
    -DNUVV_BUILD_TESTS=OFF -DNUVV_FUZZ=ON >/dev/null
  cmake --build "$build_dir" -j "${NUVV_FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/#/fuzz_}"
fi

# One target: fuzz for the given time; the last lines of its log tell the outcome.
run_target() {
  local name=$1
  local corpus="$build_dir/fuzz-corpus/$name" crashes="tests/fuzz/$name/crashes"
  # Seeds made at build time rather than kept (tests/fuzz/CMakeLists.txt).
  local seeds=("tests/fuzz/$name/corpus")
  [ -d "$build_dir/tests/fuzz/$name/generated-corpus" ] && seeds+=("$build_dir/tests/fuzz/$name/generated-corpus")
  local log="$build_dir/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  local status=0
  # A target's own libFuzzer options, one a line, in tests/fuzz/<target>/libfuzzer.options.
  local options=()
  if [ -f "tests/fuzz/$name/libfuzzer.options" ]; then
    mapfile -t options < "tests/fuzz/$name/libfuzzer.options"
  fi
  # ASAN_OPTIONS: nor at exit, where OpenSSL's providers are still loaded.
  # One allocation of 64 MiB is a fault: a damaged input must not ask for more. Leaks are
  # not checked: Qt keeps per-thread caches (the regular expressions' JIT stack) where
  # LeakSanitizer cannot see them and would report the first input that fills one.
  # -timeout is the last resort; a target may hold each input to less (the pictures keep
  # to 1.5 s of processor time, NUVV_FUZZ_TIME_BUDGET).
  ASAN_OPTIONS=detect_leaks=0 "$build_dir/tests/fuzz/fuzz_$name" "$corpus" "${seeds[@]}" \
    -max_total_time="$seconds" -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10 -detect_leaks=0 \
    -artifact_prefix="$crashes/" -print_final_stats=1 "${options[@]}" >"$log" 2>&1 || status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
  if [ "$status" -eq 0 ]; then
    echo "$name: $runs executions in ${seconds} s, nothing found"
  else
    echo "$name: FOUND A FAULT after $runs executions (exit $status), input kept in $crashes/; log: $log"
  fi
  return "$status"
}

failed=0
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
