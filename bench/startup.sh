#!/usr/bin/env bash
# Measures the real display program with the software renderer:
#   1. the time from process start to its first frame presented (budget 300 ms), over several
#      runs after one warm-up;
#   2. its resident memory after it has shown a 20-line cart for a minute, updated every second
#      through the reference relay (budget 80 MB).
# Runs under a real X server (xvfb-run, 1920x1080) when there is no display, else offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: bench/startup.sh [--build DIR] [--runs N] [--seconds S]

  --build DIR   build folder with the programs (default build/release)
  --runs N      measured starts after one warm-up (default 10)
  --seconds S   how long the cart shows before its memory is read (default 60)
EOF
}

build_dir=build/release
runs=10
seconds=60
while [ $# -gt 0 ]; do
  case $1 in
    --build) build_dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]] || { usage >&2; exit 2; }

display_bin=$build_dir/src/app/customer-display
relay_bin=$build_dir/tools/relay/relay
sender_bin=$build_dir/tools/pos-send/pos-send
for program in "$display_bin" "$relay_bin" "$sender_bin"; do
  [ -x "$program" ] || { echo "startup: $program is missing; build it first" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${STARTUP_BENCH_NESTED:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1; then
    STARTUP_BENCH_NESTED=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --build "$build_dir" --runs "$runs" --seconds "$seconds"
  fi
  export QT_QPA_PLATFORM=offscreen
fi
export QT_QUICK_BACKEND=software
platform=${QT_QPA_PLATFORM:-xcb}

work=$(mktemp -d "${TMPDIR:-/tmp}/customer-display-bench.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts the display with a fresh home folder; its debug log goes to the file $2.
start_display() {
  local relay_url=$1 log=$2 home
  home=$(mktemp -d "$work/home.XXXXXX")
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    HOME="$home" \
    CUSTOMER_DISPLAY_RELAY_URL="$relay_url" \
    SECOND_DISPLAY_CODE=4242 \
    QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true;qt.scenegraph.renderloop.debug=true" \
    "$display_bin" </dev/null >"$log" 2>&1 &
  display_pid=$!
}

stop() {
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

micros() { local t=${1/./}; echo $((10#$t)); }

# 1. Start to first frame. The display logs one line per frame it has drawn and presented (the
#    render loop's timing on the UI thread, or its render thread's "done drawing" where it
#    paints there); the clock starts just before the process is created. Nothing listens on
#    port 9, so the channel only retries in the background.
samples=()
for ((run = 0; run <= runs; run++)); do
  mkfifo "$work/frames"
  start=$EPOCHREALTIME
  start_display "ws://127.0.0.1:9" "$work/frames"
  first=''
  while IFS= read -r -t 10 line; do
    if [[ $line == *"Frame rendered"* || $line == "RT - done drawing"* ]]; then
      first=$EPOCHREALTIME
      break
    fi
  done <"$work/frames"
  stop "$display_pid"
  rm -f "$work/frames"
  [ -n "$first" ] || { echo "startup: the display drew no frame within 10 s" >&2; exit 1; }
  ms=$(( ($(micros "$first") - $(micros "$start")) / 1000 ))
  if [ "$run" -eq 0 ]; then
    echo "start to first frame: warm-up $ms ms (not counted)"
  else
    samples+=("$ms")
  fi
done
sorted=($(printf '%s\n' "${samples[@]}" | sort -n))
median=${sorted[$(( (${#sorted[@]} - 1) / 2 ))]}
max=${sorted[-1]}
echo "start to first frame ($platform, software renderer, $runs runs): ${samples[*]} ms"
echo "  median $median ms, max $max ms; budget 300 ms: $([ "$max" -le 300 ] && echo within || echo OVER)"

# 2. Memory with a 20-line cart: the relay, the display, and pos-send publishing the cart
#    every second with alternating prices.
cart_line() {
  local i=$1 cents=$2
  local names=("Flat White" "Cappuccino" "Classic Burger" "Fries" "Garden Salad" "Lemonade" "Pale Ale" "Cheesecake" "Chicken Wrap" "Tomato Soup")
  local name=${names[$((i % 10))]} price=$((450 + i * 35 + cents))
  local rate="$((price / 100)).$(printf '%02d' $((price % 100)))"
  local note=null
  [ $((i % 4)) -eq 0 ] && note='"no onions"'
  printf '{"id":"line-%d","count":%d,"voidItem":%d,"voidReason":null,"kitchenNote":%s,"notePrice":0.5,"rateOfDiscount":%d,"tempRate":%s,' \
    "$i" $((1 + i % 3)) $((i == 7 ? 1 : 0)) "$note" $((i % 5 == 0 ? 10 : 0)) "$rate"
  printf '"menu":{"id":%d,"category_id":3,"user_id":512,"name":"%s","description":"Made to order","sale_price":%s,"cost":1.1},' \
    $((100 + i)) "$name" "$rate"
  printf '"size":[{"id":2,"size_name":"Regular","price":0}],"paidcount":0,"discountReason":null,"tag":null,'
  printf '"modifiers":[{"id":7,"quantity":2,"name":"Oat milk","price":0.8,"free_count":0},{"id":9,"quantity":1,"name":"Extra shot","price":1.0,"freeCount":1}],'
  printf '"combo_name":null,"combo_batch_id":null,"combo_combined_price":"","store_id":512,"promoId":null,"promo_name":null}'
}
cart() {
  local i sep=''
  printf '{"orders":['
  for ((i = 0; i < 20; i++)); do
    printf '%s' "$sep"
    cart_line "$i" "$1"
    sep=','
  done
  printf '],"discount":"1.00","surcharge":"0.00","gratuity":"0.00"}\n'
}
{
  cart 0
  echo '{"_delay_ms": 1000}'
  cart 50
  echo '{"_delay_ms": 1000}'
} >"$work/cart.jsonl"

: >"$work/relay.log"
"$relay_bin" --port 0 --http-port 0 </dev/null >"$work/relay.log" 2>&1 &
pids+=($!)
ws_port='' http_port=''
for ((tries = 0; tries < 100; tries++)); do
  if [[ $(head -n 1 "$work/relay.log" 2>/dev/null || true) =~ clients\ at\ ws://[^:/]+:([0-9]+)/.*publish\ at\ http://[^:/]+:([0-9]+)/ ]]; then
    ws_port=${BASH_REMATCH[1]} http_port=${BASH_REMATCH[2]}
    break
  fi
  sleep 0.1
done
[ -n "$http_port" ] || { echo "startup: the relay did not start" >&2; cat "$work/relay.log" >&2; exit 1; }
start_display "ws://127.0.0.1:$ws_port" "$work/display.log"
pids+=("$display_pid")
for ((tries = 0; tries < 100; tries++)); do
  "$sender_bin" --channel 4242 --relay "http://127.0.0.1:$http_port" '{"orders":[]}' 2>/dev/null | grep -q ': 1 subscriber' && break
  sleep 0.1
done
"$sender_bin" --loop --script "$work/cart.jsonl" --channel 4242 --relay "http://127.0.0.1:$http_port" </dev/null >/dev/null 2>&1 &
pids+=($!)
sleep "$seconds"
kill -0 "$display_pid" 2>/dev/null || { echo "startup: the display ended early" >&2; exit 1; }
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$display_pid/status")
hwm_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$display_pid/status")
rss_mb=$(( (rss_kb + 512) / 1024 ))
echo "resident memory after $seconds s with a 20-line cart ($platform, software renderer): VmRSS $rss_mb MB (peak VmHWM $(( (hwm_kb + 512) / 1024 )) MB)"
echo "  budget 80 MB: $([ "$rss_mb" -le 80 ] && echo within || echo OVER)"
