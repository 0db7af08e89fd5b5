#!/usr/bin/env bash
# Measures a cold CI run the way a fresh CI machine makes it: clones a revision (HEAD unless
# given) into a temporary folder, runs its .ci/run there with the compiler cache off, pinned
# to the given cores, and prints the run's wall time, user and system CPU and page faults, the
# build's steps by kind and the slowest suites. Two runs on separate core pairs at the same
# time compare two revisions on equal terms:
#   scripts/ci-cost.sh --cores 2,3 <base> & scripts/ci-cost.sh --cores 4,5 HEAD
# KEEP=1 keeps the clone, its build and the run's log.
#
#   scripts/ci-cost.sh [--cores <list>] [<revision>] [--help]
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cores=0,1
given=""
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) print_usage "$0"; exit 0 ;;
        --cores)
            [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+([,-][0-9]+)*$ ]] || refuse_usage "$0" "--cores needs a core list, e.g. 0,1"
            cores=$2
            shift 2
            ;;
        -*) refuse_usage "$0" "has no option \"$1\"" ;;
        *)
            [ -z "$given" ] || refuse_usage "$0" "takes one revision, not also \"$1\""
            given=$1
            shift
            ;;
    esac
done
cd "$(dirname "$0")/.."
revision=$(git rev-parse -q --verify "${given:-HEAD}^{commit}") || refuse_usage "$0" "no revision \"$given\" here"
work=$(mktemp -d "${TMPDIR:-/tmp}/zubb-ci-cost.XXXXXX")
if [[ ${KEEP:-0} != 1 ]]; then
    trap 'rm -rf "$work"' EXIT
fi
git clone -q --no-checkout "$PWD" "$work/clone"
git -C "$work/clone" checkout -q --detach "$revision"

echo "revision $revision on cores $cores, in $work"
# Every process of the run inherits the pinning; nproc inside reports the pinned cores.
status=0
CCACHE_DISABLE=1 /usr/bin/time -f '%e %U %S %R %F' -o "$work/time" \
    taskset -c "$cores" bash "$work/clone/.ci/run" > "$work/run.log" 2>&1 || status=$?
# time writes "Command exited with non-zero status N" above its figures when the run fails.
read -r wall user sys minor major < <(tail -n 1 "$work/time")
awk -v w="$wall" -v u="$user" -v s="$sys" -v mi="$minor" -v ma="$major" -v st="$status" 'BEGIN {
    printf "exit status %d\nwall %d min %02d s\nCPU seconds %.0f (user %.0f, sys %.0f), %.0f %% of one core\n",
        st, w / 60, w % 60, u + s, u, s, 100 * (u + s) / w
    printf "page faults: %.1f million minor, %d major\n", mi / 1e6, ma
}'

build_dir=$work/clone/build-tests
if [[ -f $build_dir/.ninja_log ]]; then
    awk -F'\t' 'NR > 1 { if (!s || $1 < s) s = $1; if ($2 > e) e = $2 } END {
        printf "build wall %d min %02d s\n", (e - s) / 60000, ((e - s) / 1000) % 60 }' "$build_dir/.ninja_log"
    bash scripts/ninja-steps.sh "$build_dir"
fi
# ctest's lines: "  12/450 Test  #12: tst_name ......   Passed   12.34 sec"
grep -E '^ *[0-9]+/[0-9]+ Test +#' "$work/run.log" | awk '{
    for (i = 1; i <= NF; i++) if ($i == "sec") { t = $(i - 1); break }
    name = $4; printf "%.1f\t%s\t%s\n", t, name, ($0 ~ /Passed/ ? "" : "NOT PASSED")
}' > "$work/suites" || true
if [[ -s $work/suites ]]; then
    awk -F'\t' '{ s += $1; n++; if ($3 != "") f++ } END {
        printf "suites %d, %d not passed, suite seconds %.0f\n", n, f, s }' "$work/suites"
    grep -E 'Total Test time' "$work/run.log" || true
    echo "ten slowest suites (seconds):"
    sort -rn "$work/suites" | awk -F'\t' 'NR <= 10 { printf "%8.1f  %s %s\n", $1, $2, $3 }'
fi
if [[ $status != 0 ]]; then
    echo "the run failed; its log ends:"
    tail -n 30 "$work/run.log"
fi
exit "$status"
