#!/usr/bin/env bash
# Takes every speed and memory figure the client is held to in one run (about ten minutes) and
# prints them as one table. Run it on a quiet machine: the figures of a busy one say little.
#
#   scripts/bench-figures.sh [--runs N]
#
# It builds optimised in its own folder (build-bench, or NUVV_BENCH_BUILD_DIR; configured once,
# then only what changed is built) and takes:
# - the timeline over 10,000 events: open, and the frames scrolling up while pages arrive and
#   back down (tst_timelinebenchmark);
# - exec to first window and resident memory 8 s after the start of ZubbAppBeta (its login
#   window) and of Psi, an XMPP client used as a yardstick (installed from Debian when missing),
#   each with a fresh HOME under an Xvfb of its own, the two interleaved N times (5);
# - the demo account signed in against the development service: memory at the main window,
#   10 s and 60 s after it (tst_startupbenchmark, which also signs in an account of 1,000
#   conversations and 5,000 contacts);
# - the conversation and contact lists (tst_listbenchmark) and the account cache against plain
#   SQLite (tst_storedformspeed).
# Each benchmark's whole output stays in the build folder's bench-figures/ for a closer look.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --runs)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "--runs needs a positive number" >&2; exit 2; }
      runs=$2
      shift 2
      ;;
    *)
      echo "usage: $0 [--runs N]" >&2
      exit 2
      ;;
  esac
done

bash scripts/install-deps.sh
if ! command -v psi >/dev/null; then
  echo "bench-figures.sh: installing psi, the yardstick of the first window"
  if [ "$(id -u)" = 0 ]; then apt-get install -y psi; else sudo apt-get install -y psi; fi
fi

build_dir=${NUVV_BENCH_BUILD_DIR:-build-bench}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "bench-figures.sh: configuring the optimised build folder $build_dir (once)"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVV_BUILD_TESTS=ON
fi
benchmarks=(tst_timelinebenchmark tst_startupbenchmark tst_listbenchmark tst_storedformspeed)
cmake --build "$build_dir" -j "$(nproc)" --target ZubbAppBeta zubb-dev-service "${benchmarks[@]}"
client_program=$(realpath "$(cat "$build_dir/client-program")")
logs="$build_dir/bench-figures"
mkdir -p "$logs"
scratch=$(mktemp -d)

xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# An Xvfb on a free display number, told by the server itself.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.05
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -n 1 "$scratch/display")"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR) printf "%s-%s", lo, hi; else print "-" }'; }

# Resident KiB of a process and of every process it started.
tree_rss() {
  local total=0 pid
  for pid in $(tree_pids "$1"); do
    total=$((total + $(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
tree_pids() {
  local pid=$1 child
  echo "$pid"
  # shellcheck disable=SC2013 # the file is one line of numbers
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    tree_pids "$child"
  done
}

# One start of a program with a fresh HOME: milliseconds from exec to its first shown window,
# then its resident KiB (with the processes it started) 8 s after the start.
# first_window <name> <window title pattern, empty for any> <program> [arguments ...]
first_window() {
  local name=$1 title=$2 home pid start now ms="" rss
  shift 2
  home=$(mktemp -d "$scratch/home.XXXXXX")
  # A runtime folder of its own too: a client running elsewhere would take the start over.
  mkdir -m 700 "$home/run"
  start=$(date +%s%N)
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@" >"$logs/$name.log" 2>&1 &
  pid=$!
  while [ -z "$ms" ]; do
    now=$(date +%s%N)
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$name ended before its first window (see $logs/$name.log)" >&2
      return 1
    fi
    if [ $(((now - start) / 1000000)) -gt 60000 ]; then
      echo "$name showed no window within 60 s" >&2
      kill "$pid"
      return 1
    fi
    if [ -n "$title" ]; then
      DISPLAY=$display xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 && ms=$(((now - start) / 1000000))
    else
      DISPLAY=$display xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && ms=$(((now - start) / 1000000))
    fi
  done
  sleep "$(awk -v s="$start" -v n="$(date +%s%N)" 'BEGIN { w = 8 - (n - s) / 1e9; print (w > 0 ? w : 0) }')"
  rss=$(tree_rss "$pid")
  # The processes it started (the client's monitor) go with it.
  local started
  mapfile -t started < <(tree_pids "$pid")
  kill "${started[@]}" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "${started[@]}" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$ms $rss"
}

echo "bench-figures.sh: first windows, $runs interleaved runs on $display"
: >"$scratch/zubb" && : >"$scratch/psi"
for run in $(seq "$runs"); do
  first_window zubbapp '^Welcome to ZubbAppBeta$' "$client_program" >>"$scratch/zubb" || true
  first_window psi '' psi >>"$scratch/psi" || true
  echo "  run $run: ZubbAppBeta $(tail -n 1 "$scratch/zubb"), Psi $(tail -n 1 "$scratch/psi") (ms, KiB)"
done

# Runs a benchmark through CTest (its display, environment and time limit); its output goes to
# the logs. A benchmark that fails still leaves the figures it printed.
bench() {
  echo "bench-figures.sh: $1"
  ctest --test-dir "$build_dir" -R "^$1\$" -V >"$logs/$1.log" 2>&1 || echo "  $1 failed (see $logs/$1.log)" >&2
}
for benchmark in "${benchmarks[@]}"; do
  bench "$benchmark"
done

# The first figure after `label` on the line of a benchmark's log that holds `line`.
figure() {
  grep -m 1 -F -- "$2" "$logs/$1.log" | sed -n "s/.*$3[^0-9]*\([0-9][0-9.]*\).*/\1/p" | head -n 1
}
mib() { awk -v k="${1:-}" 'BEGIN { if (k == "") print "-"; else printf "%.0f", k / 1024 }'; }

zubb_ms=$(cut -d' ' -f1 "$scratch/zubb" | median)
psi_ms=$(cut -d' ' -f1 "$scratch/psi" | median)
zubb_rss=$(cut -d' ' -f2 "$scratch/zubb" | median)
psi_rss=$(cut -d' ' -f2 "$scratch/psi" | median)
ratio=$(awk -v a="$zubb_ms" -v b="$psi_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')

timeline=tst_timelinebenchmark
startup=tst_startupbenchmark
lists=tst_listbenchmark
cache=tst_storedformspeed
row() { printf '| %-58s | %-34s | %-22s |\n' "$1" "$2" "$3"; }
echo
echo "Figures of $(git rev-parse --short HEAD) on $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'); medians of $runs runs where run more than once"
row "figure" "measured" "goal"
row "---" "---" "---"
row "timeline open, 10,000 events (view created to first page painted)" "$(figure $timeline 'open:' 'open') ms" "<= 100 ms"
row "timeline scrolling up while pages arrive: frames over 16 ms" "$(figure $timeline 'scrolling up' 'ms,') of $(figure $timeline 'scrolling up' 'arrive'), worst $(figure $timeline 'scrolling up' 'worst') ms" "0"
row "timeline scrolling down: frames over 16 ms" "$(figure $timeline 'scrolling down:' 'ms,') of $(figure $timeline 'scrolling down:' 'down'), worst $(figure $timeline 'scrolling down:' 'worst') ms" "0"
row "exec to first window: ZubbAppBeta / Psi" "$zubb_ms / $psi_ms ms ($(cut -d' ' -f1 "$scratch/zubb" | range) / $(cut -d' ' -f1 "$scratch/psi" | range)), x$ratio" "<= 1.5 x Psi"
row "resident memory 8 s after start, with helpers: ZubbAppBeta / Psi" "$(mib "$zubb_rss") / $(mib "$psi_rss") MiB" "<= 120 MiB"
row "demo account: client resident memory at the main window" "$(mib "$(figure $startup 'signed in, at the main window' 'client resident memory')") MiB" ""
row "demo account: client resident memory 10 s after main window" "$(mib "$(figure $startup 'signed in, 10 s' 'client resident memory')") MiB" "<= 200 MiB"
row "demo account: client resident memory 60 s after main window" "$(mib "$(figure $startup 'signed in, 60 s' 'client resident memory')") MiB" "no growth from 10 s"
row "demo account at 60 s with its processes: resident / proportional" "$(mib "$(figure $startup 'signed in, 60 s' 'started')") / $(mib "$(figure $startup 'signed in, 60 s' 'resident,')") MiB" ""
row "large account signed in to main window (1,000 chats, 5,000 contacts)" "$(figure $startup 'start signed in to main window' 'contacts):') ms" ""
row "lists: sign-in, 1,000 conversations and 5,000 contacts" "$(figure $lists 'signed in with' 'contacts in') ms" "<= 400 ms"
row "lists: resident memory" "$(mib "$(figure $lists 'signed in with' 'resident memory')") MiB" "<= 150 MiB"
row "account cache, 10,000 accounts: write / plain SQLite" "x$(figure $cache 'write:' 'ratio')" "<= 2 x"
row "account cache, 10,000 accounts: read / plain SQLite" "x$(figure $cache 'read:' 'ratio')" "<= 2 x"
echo
echo "Every benchmark's output: $logs"
