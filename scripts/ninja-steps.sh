#!/usr/bin/env bash
# Prints what a finished Ninja build spent its time on, from the build folder's .ninja_log:
# the ten longest steps and the time and count of steps by kind. Wall seconds summed over
# steps: at -j N they add up to about N times the build's wall time.
#
#   scripts/ninja-steps.sh <build folder> [--help]
set -euo pipefail
source "$(dirname "$0")/usage.sh"
case "${1-}" in
  -h | --help) print_usage "$0"; exit 0 ;;
  "" | -*) refuse_usage "$0" "takes a build folder${1:+, not \"$1\"}" ;;
esac
[ $# -eq 1 ] || refuse_usage "$0" "takes one build folder"
log=$1/.ninja_log
[ -f "$log" ] || refuse_usage "$0" "$1 has no finished Ninja build (no .ninja_log)"

# .ninja_log: start ms, end ms, mtime, output, command hash. A step with several outputs
# has one line per output; only its first counts.
steps() {
    awk -F'\t' 'NR > 1 && !seen[$1 FS $2 FS $5]++ { printf "%.1f\t%s\n", ($2 - $1) / 1000, $4 }' "$log"
}

echo "ten longest steps (wall seconds):"
steps | sort -rn | awk -F'\t' 'NR <= 10 { printf "%8.1f  %s\n", $1, $2 }'

echo "steps by kind (wall seconds summed, steps):"
steps | awk -F'\t' '{
    d = $1; o = $2
    if (o ~ /cmake_pch.*\.gch$/) k = "precompiled headers"
    else if (o ~ /_autogen\/timestamp$|_autogen\/mocs_compilation\.cpp$/) k = "automoc scans and moc runs"
    else if (o ~ /_moc\/[^\/]*\.(moc|cpp)$/) k = "test moc runs"
    else if (o ~ /mocs_compilation|_moc\/moc_.*\.o$/) k = "moc units"
    else if (o ~ /qrc_|\.rcc/) k = "resources"
    else if (o ~ /^tests\/.*\.o$/) k = "test units"
    else if (o ~ /\.o$/) k = "library and program units"
    else if (o ~ /^tests\//) k = "test links"
    else if (o ~ /\.(a|so[.0-9]*)$/) k = "library links"
    else k = "program links and other steps"
    sum[k] += d; n[k]++; total += d; count++
} END {
    for (k in sum) printf "%8.0f  %5d  %s\n", sum[k], n[k], k
    printf "%8.0f  %5d  %s\n", total, count, "all steps"
}' | sort -rn
