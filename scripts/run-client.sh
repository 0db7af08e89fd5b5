#!/usr/bin/env bash
# Installs what is needed, builds the client and the development service, starts the service
# and then the client, and prints the demo account to sign in with.
#
#   scripts/run-client.sh [--profile <name>] [--dev-client] [--] [client arguments ...]
#
# The service (zubb-dev-service) is started when none runs, on the data folder
# ${XDG_DATA_HOME:-~/.local/share}/zubb-dev-service, detached from this script and the client:
# it keeps running after the client ends, and keeps its port in the data folder, so a client
# that runs on finds it again after the service was restarted. Control lines (see
# tools/devservice/main.cpp) go to the file "control" there, its output to "service.log" and
# "service.err".
# The client is ZubbAppBeta, pointed at the service through ZUBB_SERVICE_URL and
# ZUBB_ENGINE_SOCKET; arguments the script does not know (such as -hiddenGems) go to it.
# --dev-client starts zubb-dev-client instead, signed in with the demo account.
# --profile <name> starts one more client with its own HOME and XDG folders (under the data
# folder's "profiles") and runtime folder (/tmp/zubb-<uid>-<hash>: a local socket's path must
# stay under 108 bytes, whatever HOME is), so with its own single-instance lock, and the next
# demo account not yet taken by a profile. It keeps the user's sound server (PULSE_SERVER,
# PULSE_COOKIE) and session bus (DBUS_SESSION_BUS_ADDRESS) when they run.
# When the profile's client runs already, the arguments go to it ("/quit" ends it, "/signout",
# "/chat <address>" and "/status <number>" as they say); a request such as "/quit" with no
# client running is refused with exit code 1.
# A build folder that exists is not configured again: the build re-configures itself when a
# CMake file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

profile=""
dev_client=""
client_arguments=()
while [ $# -gt 0 ]; do
  case "$1" in
    --profile)
      [ $# -ge 2 ] && [[ "$2" =~ ^[A-Za-z0-9_-]+$ ]] || { echo "--profile needs a name of letters, digits, - and _" >&2; exit 2; }
      profile=$2
      shift 2
      ;;
    --dev-client)
      dev_client=yes
      shift
      ;;
    --)
      shift
      client_arguments+=("$@")
      break
      ;;
    *)
      client_arguments+=("$1")
      shift
      ;;
  esac
done

bash scripts/install-deps.sh

build_dir=${NUVV_BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "run-client.sh: configuring the build folder $build_dir (once)"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVV_BUILD_TESTS=OFF
elif [ -z "$dev_client" ] && [ ! -f "$build_dir/client-program" ]; then
  # "client-program" names the built client: the folder was configured before the client was
  # part of the sources. Configured again, it keeps its settings.
  cmake -S . -B "$build_dir"
fi
if [ -n "$dev_client" ]; then
  client_target=zubb-dev-client
  client_program="$build_dir/tools/devclient/zubb-dev-client"
else
  [ -f "$build_dir/client-program" ] || {
    echo "This source tree has no client program ZubbAppBeta yet; --dev-client starts zubb-dev-client instead" >&2
    exit 1
  }
  client_target=ZubbAppBeta
  client_program=$(cat "$build_dir/client-program")
fi
if [ -x "$client_program" ]; then
  echo "run-client.sh: building what changed in zubb-dev-service and $client_target"
else
  echo "run-client.sh: first build of zubb-dev-service and $client_target with its libraries and monitor in"
  echo "  $build_dir: about 35 minutes on two cores, 10 on eight; later starts rebuild only what changed"
fi
cmake --build "$build_dir" -j "$(nproc)" --target zubb-dev-service "$client_target"
[ -x "$client_program" ] || { echo "$client_target was not built: $client_program is missing" >&2; exit 1; }
client_program=$(realpath "$client_program")
service_program=$(realpath "$build_dir/tools/devservice/zubb-dev-service")
world="$build_dir/tools/devservice/demoworld/world.json"

data=${XDG_DATA_HOME:-$HOME/.local/share}/zubb-dev-service
mkdir -p "$data"
chmod 700 "$data"

# The line the service printed once it listened: {"address", "socket", "accounts", ...}.
# Clients that knew its kept port may have had requests answered, and logged, before it.
started_field() {
  /usr/bin/python3 -c '
import json, sys
for line in open(sys.argv[1]):
    started = json.loads(line)
    if "address" in started:
        value = started[sys.argv[2]]
        print(" ".join(value) if isinstance(value, list) else value)
        break' "$data/service.log" "$1"
}

service_runs() {
  [ -f "$data/service.pid" ] || return 1
  local pid
  pid=$(cat "$data/service.pid")
  kill -0 "$pid" 2>/dev/null && [[ "$(readlink "/proc/$pid/exe")" == */zubb-dev-service ]]
}

if ! service_runs; then
  rm -f "$data/control" "$data/service.log" "$data/service.err"
  mkfifo -m 600 "$data/control"
  # Opened for reading and writing, the control pipe never reaches its end: the service runs
  # on until it is told "quit" (echo quit > "$data/control"). Started from a subshell that
  # ends at once, it is no child of the client this script becomes: its end leaves no
  # defunct process behind.
  (
    setsid "$service_program" --data "$data" <>"$data/control" >"$data/service.log" 2>"$data/service.err" &
    echo $! >"$data/service.pid"
  )
  for _ in $(seq 300); do
    grep -q '"address"' "$data/service.log" 2>/dev/null && break
    kill -0 "$(cat "$data/service.pid")" 2>/dev/null || { cat "$data/service.err" >&2; exit 1; }
    sleep 0.1
  done
  grep -q '"address"' "$data/service.log" || { echo "zubb-dev-service did not start" >&2; exit 1; }
fi
echo "zubb-dev-service: $(grep -m 1 '"address"' "$data/service.log")"

# The demo account of the client: the first one, or the profile's own.
read -r -a accounts <<<"$(started_field accounts)"
account=${accounts[0]}
if [ -n "$profile" ]; then
  profile_folder="$data/profiles/$profile"
  if [ ! -f "$profile_folder/account" ]; then
    mkdir -p "$data/profiles"
    taken=$(find "$data/profiles" -mindepth 1 -maxdepth 1 -type d | wc -l)
    mkdir -p "$profile_folder/home"
    echo "${accounts[$(((taken + 1) % ${#accounts[@]}))]}" >"$profile_folder/account"
  fi
  account=$(cat "$profile_folder/account")
  # Short, whatever the data folder's path: the client's sockets live there. Another user's
  # folder of that name is never taken.
  runtime="/tmp/zubb-$(id -u)-$(printf %s "$profile_folder" | sha1sum | cut -c1-12)"
  mkdir -p -m 700 "$runtime"
  if [ -L "$runtime" ] || [ "$(stat -c %u "$runtime")" != "$(id -u)" ]; then
    echo "run-client.sh: $runtime belongs to someone else; remove it to use the profile $profile" >&2
    exit 1
  fi
  chmod 700 "$runtime"
  # The profile's own runtime folder and home would hide the user's sound server and session
  # bus, which are found there: they are named where they are, so calls, voice messages and
  # alerts reach the user's devices. An address the caller set already stays.
  caller_runtime=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}
  if [ -z "${PULSE_SERVER:-}" ] && [ -S "$caller_runtime/pulse/native" ]; then
    export PULSE_SERVER="unix:$caller_runtime/pulse/native"
  fi
  caller_cookie=${XDG_CONFIG_HOME:-$HOME/.config}/pulse/cookie
  if [ -z "${PULSE_COOKIE:-}" ] && [ -f "$caller_cookie" ]; then
    export PULSE_COOKIE="$caller_cookie"
  fi
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "$caller_runtime/bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$caller_runtime/bus"
  fi
  export HOME="$profile_folder/home"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$runtime"
fi
password=$(/usr/bin/python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1]))["accounts"]:
    if entry["jid"] == sys.argv[2]:
        print(entry["password"])' "$world" "$account")

export ZUBB_SERVICE_URL ZUBB_ENGINE_SOCKET
ZUBB_SERVICE_URL=$(started_field address)
ZUBB_ENGINE_SOCKET=$(started_field socket)
if [ -n "$dev_client" ]; then
  echo "zubb-dev-client: signing in as $account"
  export ZUBB_DEV_PASSWORD=$password
  exec "$client_program" --account "$account" "${client_arguments[@]}"
fi

# The process that holds the client's single-instance lock in this profile, if one runs: the
# lock file names it on its first line.
running_client() {
  local runtime=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -un)} pid
  pid=$(head -n 1 "$runtime/$client_instance_id.lock" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] && [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == */ZubbAppBeta ]] && echo "$pid"
}
client_instance_id=6f1c2a9e-4b7d-4e35-9a0c-2d8f7b1e5c43-0d5e9a71
# What a second start hands over, as the client forms it: the first argument that begins with
# "/" or is a zubbapp URL, with the argument after it ("/chat <address>", "/status <number>").
request=""
for ((i = 0; i < ${#client_arguments[@]}; i++)); do
  argument=${client_arguments[$i]}
  if [[ "$argument" == /* || "$argument" == zubbapp://* ]]; then
    request=$argument${client_arguments[$((i + 1))]+ ${client_arguments[$((i + 1))]}}
    break
  fi
done
# Clients of the development service add no login item; one that an earlier run added would
# start this build at login without the service's address.
autostart_entry=${XDG_CONFIG_HOME:-$HOME/.config}/autostart/ZubbApp.desktop
if [ -f "$autostart_entry" ] && grep -qF "$client_program" "$autostart_entry"; then
  echo "run-client.sh: an earlier run left a login item that starts this build's client; remove it with:"
  echo "  rm $(printf %q "$autostart_entry")"
fi
if pid=$(running_client); then
  echo "ZubbAppBeta runs already as ${account%%@*} (process $pid): handing it ${request:-"a request to show its window"}"
elif [ -n "$request" ]; then
  echo "run-client.sh: no ZubbAppBeta runs${profile:+ in the profile $profile}, so nothing takes \"$request\"" >&2
  exit 1
else
  echo "ZubbAppBeta: sign in as ${account%%@*} with the password $password"
  echo "  Closing the window keeps it running in the tray; quit with Ctrl+Q or: $0${profile:+ --profile $profile} /quit"
fi
exec "$client_program" "${client_arguments[@]}"
