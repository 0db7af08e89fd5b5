#!/usr/bin/env bash
# Takes every speed and memory figure the client is held to in one run (about half an hour per
# tree) and prints them as one table, on a quiet machine or with the other cores busy.
#
#   scripts/bench-figures.sh [--busy] [--runs N] [--before REV] [--start-only] [--help]
#
#   --busy          run everything measured on two cores while the others are kept partly busy
#   --runs N        interleaved rounds of first windows (12)
#   --before REV    take the figures of the revision REV too and print them beside these
#   --start-only    take the first windows and their memory alone (a few minutes)
#   --help          print this and do nothing else
#
# The two measuring cores are the two highest-numbered cores the script may use that are distinct
# physical cores. The first-window rounds and the idle wake-ups always run on them (with their X
# servers, the development service and all they start), as on a small machine: there a woken
# thread pre-empts the one that woke it, and the first window shares its cores with its own
# threads. Without --busy the other benchmarks are not pinned: each program gets the free cores a
# user's machine gives it (the account cache's worker threads among them), and the scheduler
# steers it clear of any other work rather than making it share a core with it. Run it so on an
# otherwise quiet machine. With --busy, every benchmark runs on the two cores, and meanwhile one
# process of the script's own on each other core spins 50 ms and sleeps 50 ms, over and over
# (about half of that core), from before the first figure until the script ends, however it ends. The table's heading says the mode and the cores;
# below the table each step has the 1-minute load average (lowest-highest while it ran) and the
# busy share of the two cores and of the others (quiet: of all cores), from /proc/stat.
#
# It installs the packages of the test build (scripts/install-deps.sh --tests) and Psi, the
# yardstick below, when missing (as root at once; otherwise it asks on a terminal before it
# runs sudo, and without a terminal it stops, naming the command). It builds optimised
# (Release) in its own folder (build-bench, or NUVV_BENCH_BUILD_DIR; configured once, then only
# what changed is built), and the client as scripts/run-client.sh builds it (configured by
# scripts/configure-client.sh: RelWithDebInfo, no tests) in that folder's run-client/; builds
# run CMAKE_BUILD_PARALLEL_LEVEL jobs (all cores when unset). It takes:
# - the timeline over 10,000 events: open, and the frames scrolling up while pages arrive and
#   back down (tst_timelinebenchmark); the frames over 16 ms count quiet, over 20 ms busy, and
#   busy also those of them in which the GUI thread itself worked that long;
# - exec to first window and resident memory 8 s after the start of ZubbAppBeta (its login
#   window) in both builds and of Psi, an XMPP client used as a yardstick, each with a fresh
#   HOME under an Xvfb of its own, in N interleaved rounds (each round begins one program
#   later than the one before); the ratio to Psi both as the median of each round's pair and as
#   the ratio of the medians. The first window is the map event the X server sends
#   (zubb-mapwait, which waits on the connection without polling); the memory is that of every
#   process that carries the run's HOME, the client's detached monitor included;
# - the login window's echo from its map on, over five starts (tst_loginechobenchmark): keys
#   lost, the slowest echo of a key typed into the form once it showed, of a key after a pause,
#   and when the keys typed before the form showed, counted from the map;
# - the answer to the pop-up of the first video call after start against the second's
#   (tst_answerbenchmark, which keeps all but one of the cores it may use busy itself);
# - the latency of a message through the development service, one message at a time, and its
#   throughput (tst_devenginethroughput);
# - the demo account signed in against the development service: memory at the main window,
#   10 s and 60 s after it, and a start signed in to its main window against one of an account
#   of 1,000 conversations and 5,000 contacts, with the service's processor time for each
#   (tst_startupbenchmark);
# - the conversation and contact lists (tst_listbenchmark) and the account cache against plain
#   SQLite (tst_storedformspeed);
# - the demo account signed in and idle: the wake-ups per second of every thread of the whole
#   run (the client, its web engine helpers and its monitor) over a minute with the main window
#   shown and one minimised, beside what the program's own timers alone ask for, and each
#   process's and thread's share below the table (tst_idlebenchmark);
# - the demo account with a chat open while 5,000 messages arrive in it, then closed: the
#   growth of resident memory per message, and what stays once the chat is closed
#   (tst_chatmemorybenchmark).
# --before REV exports that revision's sources with git archive into <build folder>-REV/src,
# builds them in <build folder>-REV/build and <build folder>-REV/run-client, interleaves the
# first windows of all four builds with Psi's, and prints before and after side by side.
# The table goes to standard output; each benchmark's whole output stays in the build folder's
# bench-figures/ for a closer look.
set -euo pipefail
script=$(realpath "$0")
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."

runs=12
before=""
start_only=0
busy=0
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
    --busy)
      busy=1
      shift
      ;;
    -h | --help)
      print_usage "$script"
      exit 0
      ;;
    *)
      refuse_usage "$script" "has no option \"$1\""
      ;;
  esac
done

# The numbers of a CPU list as the kernel writes it ("0-3,6"), one a line.
cpu_numbers() {
  local part
  for part in ${1//,/ }; do
    if [[ "$part" == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
mapfile -t allowed < <(cpu_numbers "$(taskset -pc $$ | sed 's/.*: //')")
pinned=()
others=()
# The two highest-numbered of the allowed CPUs that are distinct physical cores.
declare -A core_taken=()
for ((i = ${#allowed[@]} - 1; i >= 0 && ${#pinned[@]} < 2; i--)); do
  cpu=${allowed[$i]}
  topology=/sys/devices/system/cpu/cpu$cpu/topology
  core="$(cat "$topology/physical_package_id" 2>/dev/null || echo 0):$(cat "$topology/core_id" 2>/dev/null || echo "$cpu")"
  [ -n "${core_taken[$core]:-}" ] && continue
  core_taken[$core]=1
  pinned=("$cpu" "${pinned[@]}")
done
for cpu in "${allowed[@]}"; do
  [[ " ${pinned[*]} " == *" $cpu "* ]] || others+=("$cpu")
done
if [ ${#pinned[@]} -lt 2 ]; then
  echo "bench-figures.sh: it needs two physical cores to measure on; CPUs ${allowed[*]} are allowed" >&2
  exit 2
fi
if [ "$busy" = 1 ] && [ ${#others[@]} -lt 1 ]; then
  echo "bench-figures.sh: --busy needs one more core to keep busy; CPUs ${allowed[*]} are allowed" >&2
  exit 2
fi
joined() { local IFS=,; echo "$*"; }
# Before a command, runs it on the two measuring cores (with --busy the whole script is there
# already); taskset execs the command, so $! is the command's own process.
on_two_cores=(taskset -c "$(joined "${pinned[@]}")")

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

# The revision measured, as it was when the run began.
revision=$(git rev-parse --short HEAD)
build_dir=${NUVV_BENCH_BUILD_DIR:-build-bench}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
benchmarks=(tst_timelinebenchmark tst_loginechobenchmark tst_answerbenchmark tst_devenginethroughput
  tst_startupbenchmark tst_listbenchmark tst_storedformspeed tst_idlebenchmark tst_chatmemorybenchmark)
targets=(ZubbAppBeta zubb-dev-service "${benchmarks[@]}")
if [ "$start_only" = 1 ]; then
  benchmarks=()
  targets=(ZubbAppBeta)
fi
# Configures (once) <build folder> for <source> as <kind> says (release: the optimised build with
# the benchmarks; client: run-client.sh's), then builds those of the targets it has.
# build_tree <source> <build folder> <kind> <target> ...
build_tree() {
  local source=$1 build=$2 kind=$3
  shift 3
  if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$kind" = release ]; then
      echo "bench-figures.sh: configuring the optimised build folder $build (once)"
      cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVV_BUILD_TESTS=ON
    else
      bash scripts/configure-client.sh "$build" "$source"
    fi
  fi
  # An older tree may lack a later benchmark: its figures then read "-".
  local known target present=()
  ninja -C "$build" build.ninja >/dev/null # the target list as the sources have it now
  known=$(ninja -C "$build" -t targets all | cut -d: -f1)
  for target in "$@"; do
    grep -qxF "$target" <<<"$known" && present+=("$target")
  done
  cmake --build "$build" -j "$jobs" --target "${present[@]}"
}
# The trees measured, and for each its source, Release build and run-client.sh build.
trees=(after)
declare -A tree_source=([after]=.) tree_build=([after]=$build_dir) tree_client=([after]=$build_dir/run-client)
if [ -n "$before" ]; then
  before_root="$build_dir-$before"
  if [ ! -d "$before_root/src" ]; then
    mkdir -p "$before_root/src"
    git archive "$before" | tar -x -C "$before_root/src"
  fi
  trees=(before after)
  tree_source[before]=$before_root/src
  tree_build[before]=$before_root/build
  tree_client[before]=$before_root/run-client
fi
for tree in "${trees[@]}"; do
  build_tree "${tree_source[$tree]}" "${tree_build[$tree]}" release "${targets[@]}"
  build_tree "${tree_source[$tree]}" "${tree_client[$tree]}" client ZubbAppBeta
done
cmake --build "$build_dir" -j "$jobs" --target zubb-mapwait
mapwait=$(realpath "$build_dir/tools/mapwait/zubb-mapwait")
logs="$build_dir/bench-figures"
mkdir -p "$logs"
scratch=$(mktemp -d)

xvfb_pid=""
background=()
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ ${#background[@]} -gt 0 ] && kill "${background[@]}" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
# A signal ends the script through its exit, so that the cleanup runs.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The load average every two seconds, "<epoch seconds> <1-minute load>", for the steps' ranges.
# It and the spinners below end by themselves should the script vanish without its cleanup.
(while [ -d "/proc/$$" ]; do
  echo "$(date +%s) $(cut -d' ' -f1 /proc/loadavg)"
  sleep 2
done >"$scratch/load") &
background+=($!)
if [ "$busy" = 1 ]; then
  for cpu in "${others[@]}"; do
    taskset -c "$cpu" bash -c 'while [ -d "/proc/$1" ]; do
      end=$((${EPOCHREALTIME/./} + 50000))
      while ((${EPOCHREALTIME/./} < end)); do :; done
      sleep 0.05
    done' spinner $$ &
    background+=($!)
  done
  # All the script starts from here on runs on the two cores.
  taskset -pc "$(joined "${pinned[@]}")" $$ >/dev/null
  echo "bench-figures.sh: busy: measuring on cores $(joined "${pinned[@]}"), cores $(joined "${others[@]}") each spinning half the time"
fi

# Per CPU: "<number> <busy jiffies> <all jiffies>".
cpu_times() { awk '/^cpu[0-9]/ { print substr($1, 4), $2 + $3 + $4 + $7 + $8 + $9, $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9 }' /proc/stat; }
# The busy share of the CPUs between two readings of cpu_times: busy_share <before> <after> <cpu> ...
busy_share() {
  local before_file=$1 after_file=$2
  shift 2
  awk -v cpus=" $* " 'NR == FNR { b[$1] = $2; t[$1] = $3; next }
    index(cpus, " " $1 " ") { busy += $2 - b[$1]; total += $3 - t[$1] }
    END { if (total > 0) printf "%.0f %%", 100 * busy / total; else print "-" }' "$before_file" "$after_file"
}
# Each step measured: its name, then what the machine did while it ran.
steps=()
declare -A step_start step_end
begin_step() {
  steps+=("$1")
  step_start[$1]=$(date +%s)
  cpu_times >"$scratch/cpu-begin-${#steps[@]}"
}
end_step() {
  step_end[$1]=$(date +%s)
  cpu_times >"$scratch/cpu-end-${#steps[@]}"
}

# An Xvfb on a free display number, told by the server itself.
"${on_two_cores[@]}" Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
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
  # One grep over all environments: a process per process was seconds on two busy cores.
  grep -lzxF "HOME=$1" /proc/[0-9]*/environ 2>/dev/null | sed 's,^/proc/\([0-9]*\)/environ$,\1,'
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
  "${on_two_cores[@]}" env DISPLAY="$display" "$mapwait" ${title:+--title "$title"} >"$home/map" &
  waiter=$!
  until [ -s "$home/map" ] || ! kill -0 "$waiter" 2>/dev/null; do sleep 0.01; done
  start=$(now_ns)
  "${on_two_cores[@]}" env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u DBUS_SESSION_BUS_ADDRESS \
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

# The programs of a round: each tree's client in both builds, then Psi. "<name>" names the
# program's figures ("<tree>-release", "<tree>-client" or "psi").
programs=()
for tree in "${trees[@]}"; do programs+=("$tree-release" "$tree-client"); done
programs+=(psi)
for name in "${programs[@]}"; do : >"$scratch/$name"; done
start_program() {
  local tree=${1%-*} folder
  case "$1" in
    psi) first_window psi '' psi ;;
    *-release) folder=${tree_build[$tree]} ;;&
    *-client) folder=${tree_client[$tree]} ;;&
    *) first_window "zubbapp-$1" '^Welcome to ZubbAppBeta$' "$(realpath "$(cat "$folder/client-program")")" ;;
  esac
}
echo "bench-figures.sh: first windows, $runs interleaved rounds on $display"
begin_step "first windows"
for run in $(seq "$runs"); do
  line="  round $run:"
  for ((i = 0; i < ${#programs[@]}; i++)); do
    name=${programs[$(((i + run - 1) % ${#programs[@]}))]}
    # "<round> <ms> <KiB>": a round a program showed no window in has no line of it.
    if result=$(start_program "$name"); then
      echo "$run $result" >>"$scratch/$name"
      line+=" $name $result,"
    else
      line+=" $name -,"
    fi
  done
  echo "${line%,} (ms, KiB)"
done
end_step "first windows"

# Runs a benchmark of a tree through CTest (its display, environment and time limit); its
# output goes to the logs. A benchmark that fails still leaves the figures it printed.
bench() {
  echo "bench-figures.sh: $1 ($2)"
  begin_step "$1 ($2)"
  local cores=()
  # Idle wake-ups count as on a small machine, where a woken thread takes the waker's core.
  [ "$1" = tst_idlebenchmark ] && cores=("${on_two_cores[@]}")
  "${cores[@]}" ctest --test-dir "${tree_build[$2]}" -R "^$1\$" -V >"$logs/$1-$2.log" 2>&1 || echo "  $1 ($2) failed (see $logs/$1-$2.log)" >&2
  end_step "$1 ($2)"
}
for benchmark in "${benchmarks[@]}"; do
  for tree in "${trees[@]}"; do
    bench "$benchmark" "$tree"
  done
done

# The first line of a benchmark's log that holds <line>: line_of <benchmark> <tree> <line>
line_of() { [ -f "$logs/$1-$2.log" ] && grep -m 1 -F -- "$3" "$logs/$1-$2.log" || true; }
# The first figure after the last <label> on that line: figure <benchmark> <tree> <line> <label>
figure() {
  local value
  value=$(line_of "$1" "$2" "$3" | sed -n "s/.*$4[^0-9]*\([0-9][0-9.]*\).*/\1/p" | head -n 1)
  echo "${value:--}"
}
# The count right before <label> on that line ("3 keys lost"): count <benchmark> <tree> <line> <label>
count() {
  local value
  value=$(line_of "$1" "$2" "$3" | sed -n "s/.*[^0-9.]\([0-9][0-9]*\) $4.*/\1/p" | head -n 1)
  echo "${value:--}"
}
mib() { awk -v k="${1:-}" 'BEGIN { if (k == "" || k == "-") print "-"; else printf "%.0f", k / 1024 }'; }

psi_ms=$(cut -d' ' -f2 "$scratch/psi" | median)
psi_rss=$(cut -d' ' -f3 "$scratch/psi" | median)
# The first window against Psi's: the goal on a quiet machine; with the other cores busy the
# figure is reported beside it.
first_window_goal="<= 0.7 x Psi"
[ "$busy" = 1 ] && first_window_goal="reported (quiet: <= 0.7 x Psi)"
# Frames count over this budget: the quiet machine's, or the busy one's.
budget=16
[ "$busy" = 1 ] && budget=20

timeline=tst_timelinebenchmark
login_echo=tst_loginechobenchmark
answer=tst_answerbenchmark
engine=tst_devenginethroughput
startup=tst_startupbenchmark
lists=tst_listbenchmark
cache=tst_storedformspeed
idle=tst_idlebenchmark
chatmemory=tst_chatmemorybenchmark
# A program's first windows against Psi's: start <program>
start_figures() {
  local zubb_ms pairs
  zubb_ms=$(cut -d' ' -f2 "$scratch/$1" | median)
  # Each round's own ratio, where both showed a window in it.
  pairs=$(awk 'NR == FNR { psi[$1] = $2; next } ($1 in psi) && psi[$1] > 0 { printf "%.4f\n", $2 / psi[$1] }' \
    "$scratch/psi" "$scratch/$1" | median)
  echo "$zubb_ms / $psi_ms ms ($(cut -d' ' -f2 "$scratch/$1" | range) / $(cut -d' ' -f2 "$scratch/psi" | range)), x$(awk -v a="$zubb_ms" -v b="$psi_ms" 'BEGIN { if (a != "-" && b > 0) printf "%.2f", a / b; else print "-" }') of medians, x$(awk -v p="$pairs" 'BEGIN { if (p != "-") printf "%.2f", p; else print "-" }') median of pairs"
}
# Frames of a timeline scroll: frames <tree> <line> <label before the frame count>. Busy, also
# those over 16 ms, and the frames in which the GUI thread itself worked over the budget (the
# rest waited for a core).
frames() {
  local over work=""
  over=$(count $timeline "$1" "$2" "over $budget ms")
  if [ "$busy" = 1 ]; then
    over+=" ($(count $timeline "$1" "$2" 'over 16 ms') over 16)"
    work="; $(figure $timeline "$1" "$2" "over $budget ms in") of own work"
  fi
  echo "$over of $(figure $timeline "$1" "$2" "$3"), worst $(figure $timeline "$1" "$2" 'worst') ms$work"
}
# One figure of one tree, as the table shows it.
measured() {
  local t=$1
  case "$2" in
    open) echo "$(figure $timeline "$t" 'open:' 'open') ms" ;;
    up) frames "$t" 'scrolling up' 'arrive:' ;;
    down) frames "$t" 'scrolling down:' 'down:' ;;
    start) start_figures "$t-release" ;;
    startclient) start_figures "$t-client" ;;
    memory) echo "$(mib "$(cut -d' ' -f3 "$scratch/$t-release" | median)") / $(mib "$psi_rss") MiB" ;;
    memoryclient) echo "$(mib "$(cut -d' ' -f3 "$scratch/$t-client" | median)") / $(mib "$psi_rss") MiB" ;;
    lost) count $login_echo "$t" 'login window echo' 'keys lost' ;;
    echo) echo "$(figure $login_echo "$t" 'login window echo' 'key shown') ms" ;;
    paused) echo "$(figure $login_echo "$t" 'login window echo' 'typing on,') ms" ;;
    atmap) echo "$(figure $login_echo "$t" 'login window echo' 'at the latest') ms" ;;
    answer) echo "$(figure $answer "$t" 'Answer to in-call state' 'first call') / $(figure $answer "$t" 'Answer to in-call state' 'second call') ms" ;;
    latency) echo "$(figure $engine "$t" 'message latency' 'median') ms (90 %: $(figure $engine "$t" 'message latency' 'percentile'))" ;;
    main) echo "$(mib "$(figure $startup "$t" 'signed in, at the main window' 'client resident memory')") MiB" ;;
    10s) echo "$(mib "$(figure $startup "$t" 'signed in, 10 s' 'client resident memory')") MiB" ;;
    60s) echo "$(mib "$(figure $startup "$t" 'signed in, 60 s' 'client resident memory')") MiB" ;;
    60sall) echo "$(mib "$(figure $startup "$t" 'signed in, 60 s' 'started')") / $(mib "$(figure $startup "$t" 'signed in, 60 s' 'resident,')") MiB" ;;
    large) echo "$(figure $startup "$t" 'main window, large account' 'contacts):') / $(figure $startup "$t" 'main window, demo account' 'account:') ms" ;;
    largeservice) echo "$(figure $startup "$t" 'service processor time from the start signed in to 5 s after the main window, large' 'contacts):') / $(figure $startup "$t" 'service processor time from the start signed in to 5 s after the main window, demo' 'account:') ms" ;;
    lists) echo "$(figure $lists "$t" 'signed in with' 'contacts in') ms" ;;
    listsmem) echo "$(mib "$(figure $lists "$t" 'signed in with' 'resident memory')") MiB" ;;
    write) echo "x$(figure $cache "$t" 'write:' 'ratio')" ;;
    read) echo "x$(figure $cache "$t" 'read:' 'ratio')" ;;
    cpu) echo "x$(figure $cache "$t" 'processor time, write:' 'ratio') / x$(figure $cache "$t" 'processor time, read:' 'ratio')" ;;
    idle) echo "$(figure $idle "$t" 'main window shown:' 'shown') / $(figure $idle "$t" 'main window minimised:' 'minimised')" ;;
    timers) echo "$(figure $idle "$t" 'main window shown:' 'timers alone')" ;;
    chatopen) echo "$(figure $chatmemory "$t" 'chat open after' 'growth') KB" ;;
    chatclosed) echo "$(figure $chatmemory "$t" 'chat closed:' 'MiB,') %" ;;
  esac
}
row() {
  if [ -n "$before" ]; then
    printf '| %-66s | %-76s | %-76s | %-30s |\n' "$1" "$2" "$3" "$4"
  else
    printf '| %-66s | %-76s | %-30s |\n' "$1" "$3" "$4"
  fi
}
figure_row() {
  local before_value=""
  [ -n "$before" ] && before_value=$(measured before "$2")
  row "$1" "$before_value" "$(measured after "$2")" "$3"
}
echo
if [ "$busy" = 1 ]; then
  mode="busy: measured on cores $(joined "${pinned[@]}"), cores $(joined "${others[@]}") each spinning half the time"
else
  mode="quiet: first windows and idle wake-ups on cores $(joined "${pinned[@]}"), the rest not pinned"
fi
echo "Figures of $revision${before:+ against $before} on ${#allowed[@]} cores, $(date -u '+%Y-%m-%d %H:%M UTC'), $mode; medians of $runs rounds where run more than once"
row "figure" "before ($before)" "measured" "goal"
row "---" "---" "---" "---"
if [ "$start_only" = 0 ]; then
  figure_row "timeline open, 10,000 events (view created to first page painted)" open "<= 100 ms"
  figure_row "timeline scrolling up while pages arrive: frames over $budget ms" up "0"
  figure_row "timeline scrolling down: frames over $budget ms" down "0"
fi
figure_row "exec to first window, two cores, Release: ZubbAppBeta / Psi" start "$first_window_goal"
figure_row "the same, run-client.sh's RelWithDebInfo / Psi" startclient "$first_window_goal"
figure_row "resident memory 8 s after start, all its processes, Release / Psi" memory "<= 120 MiB"
figure_row "the same, run-client.sh's RelWithDebInfo / Psi" memoryclient "<= 120 MiB"
if [ "$start_only" = 0 ]; then
  figure_row "login window from its map on, 5 starts: keys lost" lost "0"
  figure_row "login window: slowest echo of a key typed into the form" echo "<= 50 ms"
  figure_row "login window: slowest echo of a key typed after a pause" paused "<= 50 ms"
  figure_row "login window: the key typed at the map shown, from the map" atmap "<= 50 ms"
  figure_row "answer to the call pop-up's paint: first video call / second" answer "first <= second + 40 ms"
  figure_row "message latency through the development service, median" latency "<= 6 ms (kept)"
  figure_row "demo account: client resident memory at the main window" main ""
  figure_row "demo account: client resident memory 10 s after main window" 10s "<= 200 MiB"
  figure_row "demo account: client resident memory 60 s after main window" 60s "no growth from 10 s"
  figure_row "demo account at 60 s with its processes: resident / proportional" 60sall ""
  figure_row "start signed in to main window: 1,000 chats, 5,000 contacts / demo" large ""
  figure_row "the same: the service's processor time up to 5 s after the window" largeservice ""
  figure_row "lists: sign-in, 1,000 conversations and 5,000 contacts" lists "<= 400 ms"
  figure_row "lists: resident memory" listsmem "<= 150 MiB"
  figure_row "account cache, 10,000 accounts: write / plain SQLite" write "<= 2 x quiet, 2.5 x busy"
  figure_row "account cache, 10,000 accounts: read / plain SQLite" read "<= 2 x quiet, 2.5 x busy"
  figure_row "account cache: processor time of all threads, write / read" cpu ""
  figure_row "idle wake-ups/s, demo account, whole run, two cores: shown / minimised" idle "<= 6"
  figure_row "the same, what the program's own timers alone ask for" timers ""
  figure_row "open chat, 5,000 messages arriving: resident growth per message" chatopen "<= 10 KB"
  figure_row "that chat closed: resident memory against before the messages" chatclosed "<= 110 %"
fi

# The idle wake-ups by process and thread, as the benchmark printed them.
if [ "$start_only" = 0 ]; then
  for tree in "${trees[@]}"; do
    [ -f "$logs/$idle-$tree.log" ] || continue
    echo
    echo "Idle wake-ups of $tree by process and thread (per second):"
    sed -n 's/^[0-9]*: QINFO  : [^ ]* \(idle wake-ups\|  \)/\1/p' "$logs/$idle-$tree.log"
  done
fi

# What the machine did while each step ran.
echo
if [ "$busy" = 1 ]; then
  cores_heading="cores $(joined "${pinned[@]}") busy | other cores busy"
else
  cores_heading="all cores busy"
fi
echo "| step | minutes | load average, 1 min | $cores_heading |"
echo "| --- | --- | --- | --- |$([ "$busy" = 1 ] && echo ' --- |')"
for ((i = 0; i < ${#steps[@]}; i++)); do
  step=${steps[$i]}
  from=${step_start[$step]}
  to=${step_end[$step]}
  load=$(awk -v from="$from" -v to="$to" '$1 >= from && $1 <= to + 2 { print $2 }' "$scratch/load" | range)
  minutes=$(awk -v s=$((to - from)) 'BEGIN { printf "%.1f", s / 60 }')
  shares="$(busy_share "$scratch/cpu-begin-$((i + 1))" "$scratch/cpu-end-$((i + 1))" "${allowed[@]}")"
  if [ "$busy" = 1 ]; then
    shares="$(busy_share "$scratch/cpu-begin-$((i + 1))" "$scratch/cpu-end-$((i + 1))" "${pinned[@]}") | $(busy_share "$scratch/cpu-begin-$((i + 1))" "$scratch/cpu-end-$((i + 1))" "${others[@]}")"
  fi
  echo "| $step | $minutes | $load | $shares |"
done
echo
echo "Every benchmark's output: $logs"
