#!/usr/bin/env bash
# Installs what the client and the development service need, builds them, starts the service
# and then the client, and prints the demo account to sign in with. --help says how.
#
# The service (zubb-dev-service) is started when none runs, on the data folder
# ${XDG_DATA_HOME:-~/.local/share}/zubb-dev-service, detached from this script and the client:
# it keeps running after the client ends, and keeps its port in the data folder, so a client
# that runs on finds it again after the service was restarted. Control lines (see
# tools/devservice/main.cpp) go to the pipe "control" there, its output to "service.log" and
# "service.err".
# A profile's client has its own HOME and XDG folders (under the data folder's "profiles")
# and runtime folder (/tmp/zubb-<uid>-<hash>: a local socket's path must stay under 108
# bytes, whatever HOME is), so its own single-instance lock. It keeps the user's sound server
# (PULSE_SERVER, PULSE_COOKIE) and session bus (DBUS_SESSION_BUS_ADDRESS) when they run.
# A request for the running client is checked first and handed over without installing,
# building or starting anything.
# A build folder that exists is not configured again: the build re-configures itself when a
# CMake file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<USAGE
usage: $0 [--profile <name>] [--dev-client] [--] [client arguments ...]
       $0 [--profile <name>] <request>
       $0 --stop

Builds and starts the development service and ZubbAppBeta, and prints the demo account to
sign in with. Arguments it does not know (such as -hiddenGems, or any after --) go to the client.

  --profile <name>  one more client with its own folders and demo account: "second" to
                    "seventh" are for bob, carol, dan, erin, frank and grace; any other
                    name gets the next account no profile has
  --dev-client      start the plain-window zubb-dev-client instead, signed in already
  --stop            quit the client of every profile, stop every zubb-dev-client of the
                    service, then stop the service, which stays while a client has not ended
  --help            print this and start nothing

Requests for the client that runs already (in the profile given):
  /quit             quit it
  /signout          sign out (it asks first)
  /cleanup          reset it (it asks first, then starts again with clean local files)
  /chat <address>   open the conversation with <address>, a user name of the service (a bare
                    one is on its domain: bob is bob@talk.zubbapp.example) or a group
                    (name@conference.talk.zubbapp.example), or call a telephone number
                    (+4930123456); another domain is refused
  /status <n>       set the own status: 3 Away, 4 Busy, 5 Available
  zubbapp://...     an application link
A request when no client runs, or one not listed here, starts nothing and fails. One that
the running client does not answer within 2 s fails with exit code 7 and is withdrawn: the
client does not carry it out when it answers later.
USAGE
}

known_requests='/quit, /signout, /cleanup, /chat <address or user name>, /status <3 Away | 4 Busy | 5 Available> and zubbapp:// links'
# The domain of the development service's accounts.
service_domain=talk.zubbapp.example

profile=""
dev_client=""
stop=""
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
    --stop)
      stop=yes
      shift
      ;;
    -h | --help)
      usage
      exit 0
      ;;
    --?*)
      # The client's own options begin with one dash: a long one here is a mistyped option
      # of this script.
      echo "run-client.sh: no option $1; --help lists the options, and client arguments that begin with -- go after --" >&2
      exit 2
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

# What "/chat" takes: a user name of the form the service gives or a telephone number, alone
# or on the service's domain, or a group of such a name on its conference domain.
user_name_form='[A-Za-z0-9][A-Za-z0-9._-]*'
telephone_form='\+[0-9]+'
domain_form=${service_domain//./\\.}
chat_form="a user name of the service (letters, digits, ., _ and -, beginning with a letter or digit: bob or \
bob@$service_domain), a telephone number (+4930123456) or a group (name@conference.$service_domain)"

# What a second start hands over, as the client forms it: the first argument that begins with
# "/" or is a zubbapp URL, with the argument after it ("/chat <address>", "/status <number>").
request=""
for ((i = 0; i < ${#client_arguments[@]}; i++)); do
  argument=${client_arguments[$i]}
  if [[ "$argument" == /* || "$argument" == zubbapp://* ]]; then
    address=${client_arguments[$((i + 1))]-}
    # A bare user name (or number) is on the service's domain, as the service's own commands
    # take it: the client would open a chat with an address nobody has.
    if [ "$argument" = /chat ] && [[ "$address" =~ ^($user_name_form|$telephone_form)$ ]]; then
      client_arguments[$((i + 1))]="$address@$service_domain"
    fi
    request=$argument${client_arguments[$((i + 1))]+ ${client_arguments[$((i + 1))]}}
    break
  fi
done
# The client acts on a request by its first word and drops what it does not know without a
# word: such a request is refused here. Of the statuses, 1 would show the user offline to
# herself while her friends see the old one. The development client takes no request at all.
if [ -n "$request" ] && [ -n "$dev_client" ]; then
  echo "run-client.sh: zubb-dev-client takes no request such as \"$request\"; hand it to ZubbAppBeta without --dev-client" >&2
  exit 2
fi
if [ -n "$request" ]; then
  read -r word rest <<<"$request"
  case "$word" in
    /quit | /signout | /cleanup | zubbapp://*) valid=yes ;;
    /chat)
      if [[ "$rest" =~ ^(($user_name_form|$telephone_form)@|$user_name_form@conference\.)$domain_form$ ]]; then
        valid=yes
      else
        echo "run-client.sh: ZubbAppBeta takes no request \"$request\"; /chat takes $chat_form" >&2
        exit 2
      fi
      ;;
    /status) [[ "$rest" =~ ^[345]$ ]] && valid=yes || valid="" ;;
    *) valid="" ;;
  esac
  if [ -z "$valid" ]; then
    echo "run-client.sh: ZubbAppBeta takes no request \"$request\"; it takes $known_requests" >&2
    exit 2
  fi
fi
if [ -n "$stop" ] && { [ -n "$profile" ] || [ -n "$dev_client" ] || [ ${#client_arguments[@]} -gt 0 ]; }; then
  echo "run-client.sh: --stop takes nothing else" >&2
  exit 2
fi

build_dir=${NUVV_BUILD_DIR:-build}
data=${XDG_DATA_HOME:-$HOME/.local/share}/zubb-dev-service
client_instance_id=6f1c2a9e-4b7d-4e35-9a0c-2d8f7b1e5c43-0d5e9a71

# A profile's runtime folder: short, whatever the data folder's path, since the client's
# sockets live there.
profile_runtime() {
  echo "/tmp/zubb-$(id -u)-$(printf %s "$data/profiles/$1" | sha1sum | cut -c1-12)"
}

# Whether the process $1 runs the program named $2; a build since it started replaced its file,
# which the kernel then names "<path> (deleted)".
is_program() {
  local exe
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  [[ "$exe" == */"$2" || "$exe" == */"$2 (deleted)" ]]
}

# The process that holds the client's single-instance lock in the runtime folder $1, if one
# runs: the lock file names it on its first line.
running_client() {
  local pid
  [ -f "$1/$client_instance_id.lock" ] && read -r pid <"$1/$client_instance_id.lock" 2>/dev/null || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] && [ -e "/proc/$pid" ] && is_program "$pid" ZubbAppBeta && echo "$pid"
}

# The profiles of this data folder whose lock has a holder, a name a line: a profile's runtime
# folder is /tmp/zubb-<uid>-<hash>, and its holder's HOME names the profile. Read with the
# shell's own means, so that no process starts for a profile whose client does not run.
profiles_with_a_client() {
  local lock pid variable home
  for lock in /tmp/zubb-"$EUID"-*/"$client_instance_id.lock"; do
    [ -f "$lock" ] && read -r pid <"$lock" 2>/dev/null && [[ "$pid" =~ ^[0-9]+$ ]] || continue
    home=""
    while IFS= read -r -d '' variable; do
      [[ "$variable" == HOME=* ]] && home=${variable#HOME=} && break
    done 2>/dev/null <"/proc/$pid/environ" || continue
    [[ "$home" == "$data/profiles/"*/home ]] || continue
    home=${home#"$data/profiles/"}
    echo "${home%/home}"
  done
}

# The runtime folder of the client of this profile ($1, empty for the user's own).
client_runtime() {
  if [ -n "$1" ]; then profile_runtime "$1"; else echo "${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -un)}"; fi
}

# Sets the environment of the profile $1's client: its home and XDG folders, its runtime
# folder, and the user's sound server and session bus.
enter_profile() {
  local profile_folder="$data/profiles/$1" runtime
  runtime=$(profile_runtime "$1")
  mkdir -p "$profile_folder/home"
  mkdir -p -m 700 "$runtime"
  # Another user's folder of that name is never taken.
  if [ -L "$runtime" ] || [ "$(stat -c %u "$runtime")" != "$(id -u)" ]; then
    echo "run-client.sh: $runtime belongs to someone else; remove it to use the profile $1" >&2
    exit 1
  fi
  chmod 700 "$runtime"
  # The profile's own runtime folder and home would hide the user's sound server and session
  # bus, which are found there: they are named where they are, so calls, voice messages and
  # alerts reach the user's devices. An address the caller set already stays.
  local caller_runtime=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}
  if [ -z "${PULSE_SERVER:-}" ] && [ -S "$caller_runtime/pulse/native" ]; then
    export PULSE_SERVER="unix:$caller_runtime/pulse/native"
  fi
  local caller_cookie=${XDG_CONFIG_HOME:-$HOME/.config}/pulse/cookie
  if [ -z "${PULSE_COOKIE:-}" ] && [ -f "$caller_cookie" ]; then
    export PULSE_COOKIE="$caller_cookie"
  fi
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "$caller_runtime/bus" ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$caller_runtime/bus"
  fi
  export HOME="$profile_folder/home"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$runtime"
}

# The hand-off to the running client ($1) is a start of the client's program, which opens a
# display: one started outside the desktop (over ssh, say, with no DISPLAY or WAYLAND_DISPLAY)
# opens the client's own, as the client's environment names it. What the caller set stays.
take_the_clients_display() {
  [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] || return 0
  local variable name
  while IFS= read -r -d '' variable; do
    name=${variable%%=*}
    case "$name" in
      DISPLAY | WAYLAND_DISPLAY | XAUTHORITY | QT_QPA_PLATFORM) [ -n "${!name:-}" ] || export "$variable" ;;
    esac
  done 2>/dev/null <"/proc/$1/environ"
}

# The built client, or the program of the running one ($1) when this build folder has none.
client_program_of() {
  local program
  program=$(cat "$build_dir/client-program" 2>/dev/null) || program=""
  if [ -z "$program" ] || [ ! -x "$program" ]; then
    program=$(readlink "/proc/$1/exe")
  fi
  echo "$program"
}

service_runs() {
  [ -f "$data/service.pid" ] || return 1
  local pid
  pid=$(cat "$data/service.pid")
  kill -0 "$pid" 2>/dev/null && is_program "$pid" zubb-dev-service
}

# Whether the process $1 runs: one that ended and waits for its parent to reap it does not.
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) && [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to $2 seconds for the process $1 to end; false when it still runs.
ended_within() {
  local _
  for _ in $(seq $(($2 * 10))); do
    alive "$1" || return 0
    sleep 0.1
  done
  ! alive "$1"
}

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

# The zubb-dev-client processes that talk to the service at the address $1, whichever profile
# (or none) they run in: each as "<pid> <profile>". One find reads every process's program,
# where a readlink each would take seconds on a busy machine.
dev_clients_of() {
  local exe pid home environment
  while read -r exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    environment=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null) || continue
    grep -qxF "ZUBB_SERVICE_URL=$1" <<<"$environment" || continue
    home=$(sed -n 's/^HOME=//p' <<<"$environment")
    if [[ "$home" == "$data/profiles/"*/home ]]; then
      home=${home#"$data/profiles/"}
      echo "$pid ${home%/home}"
    else
      echo "$pid"
    fi
  done < <(find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname '*/zubb-dev-client' -o -lname '*/zubb-dev-client (deleted)' \) 2>/dev/null)
}

# --stop: "/quit" to the ZubbAppBeta of each profile, the user's own first, then SIGTERM to each
# zubb-dev-client of the service, then "quit" to the service; each waited for. What does not
# run is passed over, so it returns at once then, however many profiles there are. While a client has not ended the service
# stays, so that the client is not left talking to nothing.
stop_everything() {
  local failed="" name pid runtime address=""
  local profiles=("") running folder
  running=$'\n'$(profiles_with_a_client)$'\n'
  for folder in "$data"/profiles/*/; do
    folder=${folder%/}
    [[ "$running" == *$'\n'"${folder##*/}"$'\n'* ]] && profiles+=("${folder##*/}")
  done
  for name in "${profiles[@]}"; do
    runtime=$(client_runtime "$name")
    pid=$(running_client "$runtime") || continue
    echo "run-client.sh: quitting ZubbAppBeta${name:+ of the profile $name} (process $pid)"
    if ! (
      [ -z "$name" ] || enter_profile "$name"
      take_the_clients_display "$pid"
      "$(client_program_of "$pid")" /quit >/dev/null
    ); then
      echo "run-client.sh: ZubbAppBeta${name:+ of the profile $name} (process $pid) did not take /quit; it does not" \
        "quit when it answers later" >&2
      failed+=" $pid"
      continue
    fi
    if ! ended_within "$pid" 5; then
      # It asks first when its settings say so, or while a call or a file transfer is on.
      echo "run-client.sh: ZubbAppBeta (process $pid) has not quit yet: it may be asking whether to quit, in its" \
        "window (\"Ask for confirmation at Quit\" in its settings, or a call or file transfer under way); waiting 25 s more"
      ended_within "$pid" 25 || {
        echo "run-client.sh: ZubbAppBeta${name:+ of the profile $name} (process $pid) did not quit" >&2
        failed+=" $pid"
      }
    fi
  done
  # The address the service listens on, which each of its clients has in its environment.
  if [ -f "$data/service.log" ]; then
    address=$(started_field address 2>/dev/null) || address=""
  fi
  if [ -n "$address" ]; then
    while read -r pid name; do
      [ -n "$pid" ] || continue
      echo "run-client.sh: stopping zubb-dev-client${name:+ of the profile $name} (process $pid)"
      kill -TERM "$pid" 2>/dev/null || true
      ended_within "$pid" 10 || {
        echo "run-client.sh: zubb-dev-client (process $pid) did not stop" >&2
        failed+=" $pid"
      }
    done < <(dev_clients_of "$address")
  fi
  if service_runs && [ -n "$failed" ]; then
    echo "run-client.sh: zubb-dev-service (process $(cat "$data/service.pid")) keeps running for the client" \
      "that has not ended (process${failed}); once it has, run --stop again" >&2
  elif service_runs; then
    pid=$(cat "$data/service.pid")
    echo "run-client.sh: stopping zubb-dev-service (process $pid)"
    # The service reads the pipe; should it end meanwhile, nobody would, and the write waits.
    timeout 5 bash -c 'echo quit >"$1"' _ "$data/control" || true
    ended_within "$pid" 20 || { echo "run-client.sh: zubb-dev-service (process $pid) did not stop" >&2; failed=yes; }
  else
    echo "run-client.sh: no zubb-dev-service runs on $data"
  fi
  [ -z "$failed" ]
}

if [ -n "$stop" ]; then
  stop_everything
  exit
fi

# A request goes to the running client at once; with none, nothing is started for it.
if [ -n "$request" ] && [ -z "$dev_client" ]; then
  if ! pid=$(running_client "$(client_runtime "$profile")"); then
    echo "run-client.sh: no ZubbAppBeta runs${profile:+ in the profile $profile}, so nothing takes \"$request\"" >&2
    exit 1
  fi
  [ -z "$profile" ] || enter_profile "$profile"
  echo "ZubbAppBeta runs already${profile:+ in the profile $profile} (process $pid): handing it $request"
  take_the_clients_display "$pid"
  exec "$(client_program_of "$pid")" "${client_arguments[@]}"
fi
# A reset is made by a client that starts; while one runs, the start would only wait for it to
# end and give up: the running client is asked instead, which asks the user, then resets.
if [ -z "$dev_client" ] && [[ " ${client_arguments[*]} " == *" -cleanup "* ]] &&
  pid=$(running_client "$(client_runtime "$profile")"); then
  [ -z "$profile" ] || enter_profile "$profile"
  echo "ZubbAppBeta runs already${profile:+ in the profile $profile} (process $pid): handing it /cleanup; it asks" \
    "in its window, then quits and starts again reset"
  take_the_clients_display "$pid"
  exec "$(client_program_of "$pid")" /cleanup
fi

# Scripts started together (two profiles in the same second) take turns from here until the
# service runs and the profile has its account: one installs, builds and starts the service,
# the others find it running. Neither the service nor the client keeps the lock.
mkdir -p "$data"
chmod 700 "$data"
exec {start_lock}>"$data/start.lock"
if ! flock -n "$start_lock"; then
  echo "run-client.sh: waiting for another run-client.sh that builds or starts the service"
  flock "$start_lock"
fi

bash scripts/install-deps.sh

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  bash scripts/configure-client.sh "$build_dir"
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
  echo "run-client.sh: first build of zubb-dev-service and $client_target with the libraries they use in"
  echo "  $build_dir: it compiles much of the project, which takes a while (README.md says how long the"
  echo "  client's first build took); later starts rebuild only what changed"
fi
cmake --build "$build_dir" -j "$(nproc)" --target zubb-dev-service "$client_target"
[ -x "$client_program" ] || { echo "$client_target was not built: $client_program is missing" >&2; exit 1; }
client_program=$(realpath "$client_program")
service_program=$(realpath "$build_dir/tools/devservice/zubb-dev-service")
world="$build_dir/tools/devservice/demoworld/world.json"

if ! service_runs; then
  rm -f "$data/control" "$data/service.log" "$data/service.err"
  mkfifo -m 600 "$data/control"
  # Opened for reading and writing, the control pipe never reaches its end: the service runs
  # on until it is told "quit". Started from a subshell that ends at once, it is no child of
  # the client this script becomes: its end leaves no defunct process behind.
  (
    setsid "$service_program" --data "$data" <>"$data/control" >"$data/service.log" 2>"$data/service.err" {start_lock}>&- &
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

# The demo account of the client: the first one, or the profile's own. "second" to "seventh"
# always have the second to seventh account; any other name keeps the first account (after
# the user's own) that no other profile had when it was made.
read -r -a accounts <<<"$(started_field accounts)"
account=${accounts[0]}
if [ -n "$profile" ]; then
  ordinals=(first second third fourth fifth sixth seventh)
  account_file="$data/profiles/$profile/account"
  mkdir -p "$data/profiles/$profile"
  account=""
  for ((i = 1; i < ${#ordinals[@]} && i < ${#accounts[@]}; i++)); do
    [ "$profile" != "${ordinals[$i]}" ] || account=${accounts[$i]}
  done
  if [ -z "$account" ] && [ -f "$account_file" ]; then
    account=$(cat "$account_file")
  elif [ -z "$account" ]; then
    taken=$(cat "$data"/profiles/*/account 2>/dev/null || true)
    account=${accounts[1 % ${#accounts[@]}]}
    for candidate in "${accounts[@]:1}"; do
      if ! grep -qxF "$candidate" <<<"$taken"; then
        account=$candidate
        break
      fi
    done
  fi
  echo "$account" >"$account_file"
  enter_profile "$profile"
fi
exec {start_lock}>&-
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

# Clients of the development service add no login item; one that an earlier run added would
# start this build at login without the service's address.
autostart_entry=${XDG_CONFIG_HOME:-$HOME/.config}/autostart/ZubbApp.desktop
if [ -f "$autostart_entry" ] && grep -qF "$client_program" "$autostart_entry"; then
  echo "run-client.sh: an earlier run left a login item that starts this build's client; remove it with:"
  echo "  rm $(printf %q "$autostart_entry")"
fi
if pid=$(running_client "$(client_runtime "$profile")"); then
  # The account it was started for need not be the one signed in now.
  echo "ZubbAppBeta runs already${profile:+ in the profile $profile} (process $pid): showing its window"
else
  echo "ZubbAppBeta: sign in as ${account%%@*} with the password $password"
  echo "  Closing the window keeps it running (minimized, or in the tray when its settings say so); quit with Ctrl+Q or:"
  echo "  $0${profile:+ --profile $profile} /quit"
  echo "  $0 --stop quits every profile's client, the zubb-dev-client ones too, and stops the service"
fi
exec "$client_program" "${client_arguments[@]}"
