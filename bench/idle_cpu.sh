#!/usr/bin/env bash
# Measures what the real display costs while nothing changes, on the software renderer under a
# real X server (xvfb-run, 1920x1080): the share of one core it uses (user + system time from
# /proc/<pid>/stat) on the welcome page, with a cart shown and left alone, and with the
# promotional carousel running. Budget: 1 % of one core in each.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: bench/idle_cpu.sh [--build DIR] [--seconds S] [--lines N]

  --build DIR   build folder with the programs (default build/release)
  --seconds S   how long each phase is sampled (default 30)
  --lines N     lines of the cart that is shown (default 2000)
EOF
}

build_dir=build/release
seconds=30
lines=2000
while [ $# -gt 0 ]; do
  case $1 in
    --build) build_dir=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --lines) lines=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[[ $seconds =~ ^[1-9][0-9]*$ && $lines =~ ^[1-9][0-9]*$ ]] || { usage >&2; exit 2; }

display_bin=$build_dir/src/app/customer-display
relay_bin=$build_dir/tools/relay/relay
sender_bin=$build_dir/tools/pos-send/pos-send
images_bin=$build_dir/tools/image-backend/image-backend
images_dir=$build_dir/tools/image-backend/demo-images
for program in "$display_bin" "$relay_bin" "$sender_bin" "$images_bin"; do
  [ -x "$program" ] || { echo "idle_cpu: $program is missing; build it first" >&2; exit 1; }
done
[ -r "$images_dir/catalog.json" ] || { echo "idle_cpu: $images_dir is missing; build first" >&2; exit 1; }

if [ -z "${IDLE_BENCH_NESTED:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || { echo "idle_cpu: xvfb-run is missing" >&2; exit 1; }
  IDLE_BENCH_NESTED=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --build "$build_dir" --seconds "$seconds" --lines "$lines"
fi
export QT_QUICK_BACKEND=software

# shellcheck source=bench/lib/processes.sh
source "$(dirname "$0")/lib/processes.sh"
start_work idle

start_relay "$relay_bin" || { echo "idle_cpu: the relay did not start" >&2; exit 1; }

"$images_bin" --folder "$images_dir" --port 0 </dev/null >"$work/images.log" 2>&1 &
pids+=($!)
await_line "$work/images.log" ' at (http://127\.0\.0\.1:[0-9]+)$' $! || { echo "idle_cpu: the image back end did not start" >&2; exit 1; }
api=${BASH_REMATCH[1]}

start_display "$display_bin" "$ws_port" "$api"
await_subscribed "$sender_bin" "$http_port" '{"alert":null}' ||
  { echo "idle_cpu: the display ended or did not subscribe within 30 s" >&2; exit 1; }

send() {
  "$sender_bin" --channel 4242 --relay "http://127.0.0.1:$http_port" "$@" </dev/null
}

clock_ticks=$(getconf CLK_TCK)
# User plus system time of the display so far, in clock ticks.
cpu_ticks() {
  local stat
  stat=$(<"/proc/$display_pid/stat")
  stat=${stat##*) } # the program name may hold spaces
  set -- $stat
  echo $(( ${12} + ${13} ))
}
failed=0
sample() {
  local what=$1 settle=$2 before after percent
  sleep "$settle"
  kill -0 "$display_pid" 2>/dev/null || { echo "idle_cpu: the display ended early" >&2; exit 1; }
  before=$(cpu_ticks)
  sleep "$seconds"
  after=$(cpu_ticks)
  # Hundredths of a per cent of one core.
  percent=$(( (after - before) * 10000 / (clock_ticks * seconds) ))
  printf '%-34s %d.%02d %% of one core over %d s: %s\n' "$what" $((percent / 100)) $((percent % 100)) "$seconds" \
    "$([ "$percent" -le 100 ] && echo within the 1 % budget || echo OVER the 1 % budget)"
  [ "$percent" -le 100 ] || failed=1
}

# 1. The welcome page, once the pairing dialog has closed.
sample "welcome page" 7

# 2. A cart shown and left alone: one update of $lines lines, on the display's store (512).
{
  printf '{"orders":['
  for ((i = 0; i < lines; i++)); do
    [ "$i" -gt 0 ] && printf ','
    printf '{"id":"line-%d","count":%d,"voidItem":0,"kitchenNote":null,"notePrice":0,"rateOfDiscount":%d,"tempRate":%d.%02d,' \
      "$i" $((1 + i % 3)) $((i % 5 == 0 ? 10 : 0)) $((4 + i % 20)) $((i * 7 % 100))
    printf '"menu":{"id":%d,"user_id":512,"name":"Item %d","sale_price":4.5,"cost":1.1},' $((100 + i)) "$i"
    printf '"modifiers":[{"id":7,"quantity":1,"name":"Oat milk","price":0.8,"free_count":0}],"store_id":512}'
  done
  printf ']}'
} >"$work/cart.json"
send --file "$work/cart.json" >/dev/null
sample "cart of $lines lines, unchanged" 5

# 3. The carousel: the cart emptied, the store's pictures cached by now.
send '{"orders":[]}' >/dev/null
sample "carousel running" 10

exit "$failed"
