#!/usr/bin/env bash
# Installs what is needed, builds the development programs and starts a client signed in to
# the local development service with a demo account.
#
#   scripts/run-client.sh [--profile <name>]
#
# The service (zubb-dev-service) is started when none runs, on the data folder
# ${XDG_DATA_HOME:-~/.local/share}/zubb-dev-service, and keeps running after the client
# ends; control lines (see tools/devservice/main.cpp) go to the file "control" there, its
# output to "service.log" and "service.err". The client (zubb-dev-client) signs in with the first demo
# account. --profile <name> starts one more client with its own HOME and XDG folders
# (under the data folder's "profiles") and the next demo account not yet taken by a profile.
set -euo pipefail
cd "$(dirname "$0")/.."

profile=""
while [ $# -gt 0 ]; do
  case "$1" in
    --profile)
      [ $# -ge 2 ] && [[ "$2" =~ ^[A-Za-z0-9_-]+$ ]] || { echo "--profile needs a name of letters, digits, - and _" >&2; exit 2; }
      profile=$2
      shift 2
      ;;
    *)
      echo "usage: $0 [--profile <name>]" >&2
      exit 2
      ;;
  esac
done

bash scripts/install-deps.sh

build_dir=${NUVV_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVV_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$(nproc)" --target zubb-dev-service zubb-dev-client
service_program=$(realpath "$build_dir/tools/devservice/zubb-dev-service")
client_program=$(realpath "$build_dir/tools/devclient/zubb-dev-client")
world="$build_dir/tools/devservice/demoworld/world.json"

data=${XDG_DATA_HOME:-$HOME/.local/share}/zubb-dev-service
mkdir -p "$data"
chmod 700 "$data"

# The line the service printed once it listened: {"address", "socket", "accounts", ...}.
started_field() {
  /usr/bin/python3 -c '
import json, sys
value = json.loads(open(sys.argv[1]).readline())[sys.argv[2]]
print(" ".join(value) if isinstance(value, list) else value)' "$data/service.log" "$1"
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
  # on until it is told "quit" (echo quit > "$data/control").
  setsid "$service_program" --data "$data" <>"$data/control" >"$data/service.log" 2>"$data/service.err" &
  echo $! >"$data/service.pid"
  for _ in $(seq 300); do
    grep -q '"address"' "$data/service.log" 2>/dev/null && break
    kill -0 "$(cat "$data/service.pid")" 2>/dev/null || { cat "$data/service.err" >&2; exit 1; }
    sleep 0.1
  done
  grep -q '"address"' "$data/service.log" || { echo "zubb-dev-service did not start" >&2; exit 1; }
fi
echo "zubb-dev-service: $(head -n 1 "$data/service.log")"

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
  export HOME="$profile_folder/home"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
fi
password=$(/usr/bin/python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1]))["accounts"]:
    if entry["jid"] == sys.argv[2]:
        print(entry["password"])' "$world" "$account")

echo "zubb-dev-client: signing in as $account"
export ZUBB_SERVICE_URL ZUBB_ENGINE_SOCKET ZUBB_DEV_PASSWORD
ZUBB_SERVICE_URL=$(started_field address)
ZUBB_ENGINE_SOCKET=$(started_field socket)
ZUBB_DEV_PASSWORD=$password
exec "$client_program" --account "$account"
