# The part the long bench scripts share: a work folder, the processes they start (appended to
# `pids`), stopped and the folder removed at exit, waiting for a tool's first log line, and
# starting the relay, starting the display and waiting until it is subscribed.
# Source it, then call `start_work NAME [KEEP]`: with KEEP non-empty the folder stays.

start_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/customer-display-$1.XXXXXX")
  keep_work=${2:-}
  work_name=$1
  pids=()
  trap stop_work EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

stop_work() {
  local pid tries
  trap - EXIT INT TERM HUP
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for ((tries = 0; tries < 30; tries++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$keep_work" ]; then
    printf '%s: logs kept in %s\n' "$work_name" "$work"
  else
    rm -rf "$work"
  fi
}

# The first line of a tool's log once it matches `pattern`; BASH_REMATCH holds the groups.
await_line() {
  local log=$1 pattern=$2 pid=$3 tries
  for ((tries = 0; tries < 100; tries++)); do
    [[ $(head -n 1 "$log" 2>/dev/null || true) =~ $pattern ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  return 1
}

# Starts the reference relay `$1` on free ports, its log in "$work/relay.log"; sets `relay_pid`,
# `ws_port` (the clients port), `key` (the app key) and `http_port` (the publish port). Fails with
# the relay's log when it does not come up.
start_relay() {
  "$1" --port 0 --http-port 0 </dev/null >"$work/relay.log" 2>&1 &
  relay_pid=$!
  pids+=("$relay_pid")
  await_line "$work/relay.log" 'clients at ws://[^:/]+:([0-9]+)/app/([a-z0-9]+), publish at http://[^:/]+:([0-9]+)/' \
    "$relay_pid" || return 1
  ws_port=${BASH_REMATCH[1]} key=${BASH_REMATCH[2]} http_port=${BASH_REMATCH[3]}
}

# Starts the display program `$1` with a home folder of its own in the work folder, on channel
# 4242, reaching the relay's clients port `$2` (with key `$4`, if given) and the image back end at
# `$3`; sets `display_pid`. Its log is "$work/display.log".
start_display() {
  local bin=$1 ws_port=$2 api=$3 key=${4:-}
  mkdir -p "$work/home"
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u XDG_DOCUMENTS_DIR \
    HOME="$work/home" \
    CUSTOMER_DISPLAY_RELAY_URL="ws://127.0.0.1:$ws_port" \
    ${key:+"CUSTOMER_DISPLAY_RELAY_KEY=$key"} \
    CUSTOMER_DISPLAY_API_BASE="$api" \
    SECOND_DISPLAY_CODE=4242 \
    "$bin" </dev/null >"$work/display.log" 2>&1 &
  display_pid=$!
  pids+=("$display_pid")
}

# Waits up to 30 s until the relay counts the display subscribed, publishing `$3` to it with the
# sender `$1` through the relay's publish port `$2`. Fails with the end of the display's log if
# it ended, or when the time is up.
await_subscribed() {
  local sender=$1 http_port=$2 probe=$3 tries
  for ((tries = 0; tries < 300; tries++)); do
    kill -0 "$display_pid" 2>/dev/null || { tail -n 40 "$work/display.log" >&2; return 1; }
    "$sender" --channel 4242 --relay "http://127.0.0.1:$http_port" "$probe" </dev/null 2>/dev/null |
      grep -q ': 1 subscriber' && return 0
    sleep 0.1
  done
  return 1
}
