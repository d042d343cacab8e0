# The part the long bench scripts share: a work folder, the processes they start (appended to
# `pids`), stopped and the folder removed at exit, and waiting for a tool's first log line.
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
