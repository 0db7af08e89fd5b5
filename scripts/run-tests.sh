#!/usr/bin/env bash
# Installs what is needed, builds everything unoptimised and runs every test suite.
#
#   scripts/run-tests.sh [--help]
#
# Installs the packages of scripts/install-deps.sh --tests, builds everything with clang in
# build-tests (or NUVV_TEST_BUILD_DIR), the client and the service once more with gcc in
# <that folder>-gcc, runs every suite but the benchmarks, one per core, and then
# scripts/check-default-generator.sh. docs/development.md tells more.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
take_no_arguments "$0" "$@"
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests

build_dir=${NUVV_TEST_BUILD_DIR:-build-tests}
jobs=$(nproc)

# On a CI machine, fresh each time, the compiler cache could only miss.
ccache=ON
if [ "${CI:-}" = true ]; then
    ccache=OFF
fi
# A new compiler warning in the project's code fails the build. Line tables are all the
# stacks of a failing suite need. clang builds the suites: it reads a precompiled header
# lazily where gcc maps all of it into every unit, so a test unit costs it half as much.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUVV_BUILD_TESTS=ON -DNUVV_WERROR=ON \
    -DNUVV_DEBUG_INFO=lines -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNUVV_CCACHE=$ccache
cmake --build "$build_dir" -j "$jobs"
# A new user's first build (run-client.sh) takes GCC, which warns of what clang does not:
# the client and the service are built with it too, as that build makes them, warnings as
# errors.
cmake -S . -B "$build_dir-gcc" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVV_BUILD_TESTS=OFF -DNUVV_WERROR=ON \
    -DNUVV_DEBUG_INFO=lines -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DNUVV_CCACHE=$ccache
cmake --build "$build_dir-gcc" -j "$jobs" --target zubb-dev-service ZubbAppBeta
# One suite per core: two per core finish sooner but cost more CPU, since a suite's
# animations and polling run for as long as it waits.
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -LE benchmark
bash scripts/check-default-generator.sh
