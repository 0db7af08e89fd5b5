#!/usr/bin/env bash
# Takes every speed and memory figure the client is held to in one run (about ten minutes per
# tree) and prints them as one table. Run it on a quiet machine: the figures of a busy one say little.
#
#   scripts/bench-figures.sh [--runs N] [--before REV] [--start-only] [--help]
#
#   --runs N        start each program N times for its first window (5)
#   --before REV    take the figures of the revision REV too and print them beside these
#   --start-only    take the first windows and their memory alone (a minute or two)
#   --help          print this and do nothing else
#
# It installs the packages of the test build (scripts/install-deps.sh --tests) and Psi, the
# yardstick below, when missing (as root at once; otherwise it asks on a terminal before it
# runs sudo, and without a terminal it stops, naming the command). It builds optimised in its
# own folder (build-bench, or NUVV_BENCH_BUILD_DIR; configured once, then only what changed is
# built) and takes:
# - the timeline over 10,000 events: open, and the frames scrolling up while pages arrive and
#   back down (tst_timelinebenchmark);
# - exec to first window and resident memory 8 s after the start of ZubbAppBeta (its login
#   window) and of Psi, an XMPP client used as a yardstick, each with a fresh HOME under an
#   Xvfb of its own, interleaved N times. The first window is the map event the X server sends
#   (zubb-mapwait, which waits on the connection without polling); the memory is that of every
#   process that carries the run's HOME, the client's detached monitor included;
# - the demo account signed in against the development service: memory at the main window,
#   10 s and 60 s after it (tst_startupbenchmark, which also signs in an account of 1,000
#   conversations and 5,000 contacts);
# - the conversation and contact lists (tst_listbenchmark) and the account cache against plain
#   SQLite (tst_storedformspeed);
# - the demo account signed in and idle: the wake-ups of all the client's threads per second
#   over a minute with the main window shown and one minimised (tst_idlebenchmark);
# - the demo account with a chat open while 5,000 messages arrive in it, then closed: the
#   growth of resident memory per message, and what stays once the chat is closed
#   (tst_chatmemorybenchmark).
# --before REV exports that revision's sources with git archive into <build folder>-REV/src,
# builds them in <build folder>-REV/build, interleaves the first windows of both with Psi's,
# and prints before and after side by side.
# The table goes to standard output; each benchmark's whole output stays in the build folder's
# bench-figures/ for a closer look.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$0")/.."

# The header above, without its comment signs.
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$script"; }

runs=5
before=""
start_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs)
      [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "--runs needs a positive number" >&2; exit 2; }
      runs=$2
      shift 2
      ;;
    --before)
      [ $# -ge 2 ] && git rev-parse --verify -q "$2^{commit}" >/dev/null || { echo "--before needs a revision" >&2; exit 2; }
      before=$(git rev-parse --short "$2^{commit}")
      shift 2
      ;;
    --start-only)
      start_only=1
      shift
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    *)
      usage >&2
      exit 2
      ;;
  esac
done

bash scripts/install-deps.sh --tests
if ! command -v psi >/dev/null; then
  echo "bench-figures.sh: psi, the yardstick of the first window, is not installed"
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y psi
  else
    # sudo only with the user's consent, asked on a terminal; otherwise say what is needed.
    answer=n
    if [ -t 0 ]; then read -r -p "Install it with 'sudo apt-get install psi'? [y/N] " answer; fi
    case "$answer" in
      [yY]*) sudo apt-get install -y psi ;;
      *) echo "bench-figures.sh: install it with 'sudo apt-get install psi' and run again" >&2; exit 1 ;;
    esac
  fi
fi

build_dir=${NUVV_BENCH_BUILD_DIR:-build-bench}
benchmarks=(tst_timelinebenchmark tst_startupbenchmark tst_listbenchmark tst_storedformspeed tst_idlebenchmark
  tst_chatmemorybenchmark)
targets=(ZubbAppBeta zubb-dev-service "${benchmarks[@]}")
if [ "$start_only" = 1 ]; then
  benchmarks=()
  targets=(ZubbAppBeta)
fi
# Configures (once) and builds the optimised tree of <source> in <build folder>.
build_tree() {
  if [ ! -f "$2/CMakeCache.txt" ]; then
    echo "bench-figures.sh: configuring the optimised build folder $2 (once)"
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVV_BUILD_TESTS=ON
  fi
  # An older tree may lack a later benchmark: its figures then read "-".
  local known target present=()
  ninja -C "$2" build.ninja >/dev/null # the target list as the sources have it now
  known=$(ninja -C "$2" -t targets all | cut -d: -f1)
  for target in "${targets[@]}"; do
    grep -qxF "$target" <<<"$known" && present+=("$target")
  done
  cmake --build "$2" -j "$(nproc)" --target "${present[@]}"
}
build_tree . "$build_dir"
cmake --build "$build_dir" -j "$(nproc)" --target zubb-mapwait
mapwait=$(realpath "$build_dir/tools/mapwait/zubb-mapwait")
trees=(after)
declare -A tree_build=([after]=$build_dir)
if [ -n "$before" ]; then
  before_root="$build_dir-$before"
  if [ ! -d "$before_root/src" ]; then
    mkdir -p "$before_root/src"
    git archive "$before" | tar -x -C "$before_root/src"
  fi
  build_tree "$before_root/src" "$before_root/build"
  trees=(before after)
  tree_build[before]=$before_root/build
fi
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

# The processes whose environment carries HOME=<home>: a start and all it started, detached
# ones (the client's monitor) too.
home_pids() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "HOME=$1" && echo "$pid"
  done
  return 0
}
# Resident KiB of the processes.
rss_sum() {
  local total=0 pid
  for pid in "$@"; do
    total=$((total + $(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
now_ns() { echo "${EPOCHREALTIME/./}000"; }

# One start of a program with a fresh HOME: milliseconds from exec to its first mapped window,
# then the resident KiB of all its processes 8 s after the start.
# first_window <name> <window title pattern, empty for any> <program> [arguments ...]
first_window() {
  local name=$1 title=$2 home pid waiter start mapped ms rss started
  shift 2
  home=$(mktemp -d "$scratch/home.XXXXXX")
  # A runtime folder of its own too: a client running elsewhere would take the start over.
  mkdir -m 700 "$home/run"
  DISPLAY=$display "$mapwait" ${title:+--title "$title"} >"$home/map" &
  waiter=$!
  until [ -s "$home/map" ] || ! kill -0 "$waiter" 2>/dev/null; do sleep 0.01; done
  start=$(now_ns)
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@" >"$logs/$name.log" 2>&1 &
  pid=$!
  # Whichever ends first: the waiter when the window is mapped, or the program.
  wait -n "$waiter" "$pid" || true
  mapped=$(sed -n 2p "$home/map")
  if [ -z "$mapped" ]; then
    kill "$waiter" 2>/dev/null || true
    mapfile -t started < <(home_pids "$home")
    kill -9 "${started[@]}" 2>/dev/null || true
    echo "$name showed no window (see $logs/$name.log)" >&2
    return 1
  fi
  ms=$(((mapped - start) / 1000000))
  sleep "$(awk -v s="$start" -v n="$(now_ns)" 'BEGIN { w = 8 - (n - s) / 1e9; print (w > 0 ? w : 0) }')"
  mapfile -t started < <(home_pids "$home")
  rss=$(rss_sum "${started[@]}")
  kill "${started[@]}" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  mapfile -t started < <(home_pids "$home")
  kill -9 "${started[@]}" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$ms $rss"
}

echo "bench-figures.sh: first windows, $runs interleaved runs on $display"
: >"$scratch/psi"
for tree in "${trees[@]}"; do : >"$scratch/zubb-$tree"; done
for run in $(seq "$runs"); do
  line="  run $run:"
  for tree in "${trees[@]}"; do
    client=$(realpath "$(cat "${tree_build[$tree]}/client-program")")
    first_window "zubbapp-$tree" '^Welcome to ZubbAppBeta$' "$client" >>"$scratch/zubb-$tree" || true
    line+=" ZubbAppBeta ($tree) $(tail -n 1 "$scratch/zubb-$tree"),"
  done
  first_window psi '' psi >>"$scratch/psi" || true
  echo "$line Psi $(tail -n 1 "$scratch/psi") (ms, KiB)"
done

# Runs a benchmark of a tree through CTest (its display, environment and time limit); its
# output goes to the logs. A benchmark that fails still leaves the figures it printed.
bench() {
  echo "bench-figures.sh: $1 ($2)"
  ctest --test-dir "${tree_build[$2]}" -R "^$1\$" -V >"$logs/$1-$2.log" 2>&1 || echo "  $1 ($2) failed (see $logs/$1-$2.log)" >&2
}
for benchmark in "${benchmarks[@]}"; do
  for tree in "${trees[@]}"; do
    bench "$benchmark" "$tree"
  done
done

# The first figure after `label` on the line of a benchmark's log that holds `line`:
# figure <benchmark> <tree> <line> <label>
figure() {
  [ -f "$logs/$1-$2.log" ] || { echo "-"; return; }
  local value
  value=$(grep -m 1 -F -- "$3" "$logs/$1-$2.log" | sed -n "s/.*$4[^0-9]*\([0-9][0-9.]*\).*/\1/p" | head -n 1)
  echo "${value:--}"
}
mib() { awk -v k="${1:-}" 'BEGIN { if (k == "" || k == "-") print "-"; else printf "%.0f", k / 1024 }'; }

psi_ms=$(cut -d' ' -f1 "$scratch/psi" | median)
psi_rss=$(cut -d' ' -f2 "$scratch/psi" | median)

timeline=tst_timelinebenchmark
startup=tst_startupbenchmark
lists=tst_listbenchmark
cache=tst_storedformspeed
idle=tst_idlebenchmark
chatmemory=tst_chatmemorybenchmark
# One figure of one tree, as the table shows it.
measured() {
  local t=$1 zubb_ms zubb_rss
  case "$2" in
    open) echo "$(figure $timeline "$t" 'open:' 'open') ms" ;;
    up) echo "$(figure $timeline "$t" 'scrolling up' 'ms,') of $(figure $timeline "$t" 'scrolling up' 'arrive'), worst $(figure $timeline "$t" 'scrolling up' 'worst') ms" ;;
    down) echo "$(figure $timeline "$t" 'scrolling down:' 'ms,') of $(figure $timeline "$t" 'scrolling down:' 'down'), worst $(figure $timeline "$t" 'scrolling down:' 'worst') ms" ;;
    start)
      zubb_ms=$(cut -d' ' -f1 "$scratch/zubb-$t" | median)
      echo "$zubb_ms / $psi_ms ms ($(cut -d' ' -f1 "$scratch/zubb-$t" | range) / $(cut -d' ' -f1 "$scratch/psi" | range)), x$(awk -v a="$zubb_ms" -v b="$psi_ms" 'BEGIN { if (a != "-" && b > 0) printf "%.2f", a / b; else print "-" }')"
      ;;
    memory)
      zubb_rss=$(cut -d' ' -f2 "$scratch/zubb-$t" | median)
      echo "$(mib "$zubb_rss") / $(mib "$psi_rss") MiB"
      ;;
    main) echo "$(mib "$(figure $startup "$t" 'signed in, at the main window' 'client resident memory')") MiB" ;;
    10s) echo "$(mib "$(figure $startup "$t" 'signed in, 10 s' 'client resident memory')") MiB" ;;
    60s) echo "$(mib "$(figure $startup "$t" 'signed in, 60 s' 'client resident memory')") MiB" ;;
    60sall) echo "$(mib "$(figure $startup "$t" 'signed in, 60 s' 'started')") / $(mib "$(figure $startup "$t" 'signed in, 60 s' 'resident,')") MiB" ;;
    large) echo "$(figure $startup "$t" 'start signed in to main window' 'contacts):') ms" ;;
    lists) echo "$(figure $lists "$t" 'signed in with' 'contacts in') ms" ;;
    listsmem) echo "$(mib "$(figure $lists "$t" 'signed in with' 'resident memory')") MiB" ;;
    write) echo "x$(figure $cache "$t" 'write:' 'ratio')" ;;
    read) echo "x$(figure $cache "$t" 'read:' 'ratio')" ;;
    cpu) echo "x$(figure $cache "$t" 'processor time, write:' 'ratio') / x$(figure $cache "$t" 'processor time, read:' 'ratio')" ;;
    idle) echo "$(figure $idle "$t" 'main window shown:' 'shown') / $(figure $idle "$t" 'main window minimised:' 'minimised')" ;;
    chatopen) echo "$(figure $chatmemory "$t" 'chat open after' 'growth') KB" ;;
    chatclosed) echo "$(figure $chatmemory "$t" 'chat closed:' 'MiB,') %" ;;
  esac
}
row() {
  if [ -n "$before" ]; then
    printf '| %-58s | %-34s | %-34s | %-22s |\n' "$1" "$2" "$3" "$4"
  else
    printf '| %-58s | %-34s | %-22s |\n' "$1" "$3" "$4"
  fi
}
figure_row() {
  local before_value=""
  [ -n "$before" ] && before_value=$(measured before "$2")
  row "$1" "$before_value" "$(measured after "$2")" "$3"
}
echo
echo "Figures of $(git rev-parse --short HEAD)${before:+ against $before} on $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'); medians of $runs runs where run more than once"
row "figure" "before ($before)" "measured" "goal"
row "---" "---" "---" "---"
if [ "$start_only" = 0 ]; then
  figure_row "timeline open, 10,000 events (view created to first page painted)" open "<= 100 ms"
  figure_row "timeline scrolling up while pages arrive: frames over 16 ms" up "0"
  figure_row "timeline scrolling down: frames over 16 ms" down "0"
fi
figure_row "exec to first window: ZubbAppBeta / Psi" start "<= 1.5 x Psi"
figure_row "resident memory 8 s after start, all its processes: ZubbAppBeta / Psi" memory "<= 120 MiB"
if [ "$start_only" = 0 ]; then
  figure_row "demo account: client resident memory at the main window" main ""
  figure_row "demo account: client resident memory 10 s after main window" 10s "<= 200 MiB"
  figure_row "demo account: client resident memory 60 s after main window" 60s "no growth from 10 s"
  figure_row "demo account at 60 s with its processes: resident / proportional" 60sall ""
  figure_row "large account signed in to main window (1,000 chats, 5,000 contacts)" large ""
  figure_row "lists: sign-in, 1,000 conversations and 5,000 contacts" lists "<= 400 ms"
  figure_row "lists: resident memory" listsmem "<= 150 MiB"
  figure_row "account cache, 10,000 accounts: write / plain SQLite" write "<= 2 x"
  figure_row "account cache, 10,000 accounts: read / plain SQLite" read "<= 2 x"
  figure_row "account cache: processor time of all threads, write / read" cpu ""
  figure_row "idle wake-ups/s, demo account signed in: shown / minimised" idle "<= 10"
  figure_row "open chat, 5,000 messages arriving: resident growth per message" chatopen "<= 10 KB"
  figure_row "that chat closed: resident memory against before the messages" chatclosed "<= 110 %"
fi
echo
echo "Every benchmark's output: $logs"
