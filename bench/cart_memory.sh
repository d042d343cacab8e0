#!/usr/bin/env bash
# Big-cart memory of the real display program, fed through the reference relay in its own
# process: resident memory with a 20-line cart, with a big cart, after the big cart is cleared,
# and with the 20-line cart again, a few rounds, each read 4 s after its event (the display gives
# its free memory back after 2 quiet seconds). See docs/soak.md.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: bench/cart_memory.sh [--build DIR] [--lines N] [--rounds N]

  --build DIR   build folder with the programs (default build/release, else build/dev)
  --lines N     lines of the big cart (default 2000)
  --rounds N    big cart, clear, small cart, this many times (default 3)

Fails when the big cart takes more than 20 MB over the 20-line one, or when after the clear the
display keeps more than 5 MB over it (the median of the rounds).
EOF
}

say() { printf 'cart memory: %s\n' "$*"; }
die() { printf 'cart memory: %s\n' "$*" >&2; exit 1; }

build_dir=build/release
[ -x "$build_dir/src/app/customer-display" ] || build_dir=build/dev
lines=2000
rounds=3
while [ $# -gt 0 ]; do
  case $1 in
    --build | --lines | --rounds) [ $# -ge 2 ] || die "$1 needs a value" ;;&
    --build) build_dir=$2; shift 2 ;;
    --lines) lines=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
for number in "$lines" "$rounds"; do
  [[ $number =~ ^[1-9][0-9]*$ ]] || die "\"$number\" is not a whole number above 0"
done

display_bin=$build_dir/src/app/customer-display
relay_bin=$build_dir/tools/relay/relay
sender_bin=$build_dir/tools/pos-send/pos-send
for program in "$display_bin" "$relay_bin" "$sender_bin"; do
  [ -x "$program" ] || die "$program is missing; build it first"
done
command -v node >/dev/null 2>&1 || die "node is missing (run scripts/setup)"

# A real X server at 1920x1080 where there is none, and the software renderer either way.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CART_MEMORY_NESTED:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || die "no window system and no xvfb-run (run scripts/setup)"
  CART_MEMORY_NESTED=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --build "$build_dir" \
    --lines "$lines" --rounds "$rounds"
fi
export QT_QUICK_BACKEND=software

# shellcheck source=bench/lib/processes.sh
source "$(dirname "$0")/lib/processes.sh"
start_work cart-memory "${CART_MEMORY_KEEP:-}"

# Carts made from the lines of the demo cart, each line with an id, a name and a price of its
# own and no photo (a photo would be fetched from the network).
node -e '
  const fs = require("fs");
  const [template, folder, big] = process.argv.slice(1);
  const first = fs.readFileSync(template, "utf8").split("\n").find((l) => l.startsWith("{"));
  const cart = JSON.parse(first);
  const make = (n) => {
    const orders = [];
    for (let i = 0; i < n; i++) {
      const line = JSON.parse(JSON.stringify(cart.orders[i % cart.orders.length]));
      line.id = `line-${i}`;
      line.tempRate = Math.round(100 + ((i * 37) % 5000)) / 100;
      if (line.menu) { line.menu.name = `Item ${i} ${line.menu.name}`; line.menu.photo = null; }
      orders.push(line);
    }
    return JSON.stringify({ ...cart, orders });
  };
  fs.writeFileSync(`${folder}/small.json`, make(20));
  fs.writeFileSync(`${folder}/big.json`, make(Number(big)));
  fs.writeFileSync(`${folder}/clear.json`, JSON.stringify({ orders: [] }));
' demo/snapshots/cart.jsonl "$work" "$lines"

start_relay "$relay_bin" || die "the relay did not start"

# Its image back end is a loopback port nobody listens on: no pictures, no catalog.
start_display "$display_bin" "$ws_port" "http://127.0.0.1:9" "$key"
await_subscribed "$sender_bin" "$http_port" '{"orders":[]}' ||
  die "the display ended or did not subscribe within 30 s"
sleep 5

rss_mb() { awk '$1 == "VmRSS:" { printf "%.1f", $2 / 1024 }' "/proc/$display_pid/status"; }
show() {
  "$sender_bin" --channel 4242 --relay "http://127.0.0.1:$http_port" --file "$work/$1.json" </dev/null |
    grep -q ': 1 subscriber' || die "the $1 cart did not reach the display"
  sleep 4
  kill -0 "$display_pid" 2>/dev/null || { tail -n 40 "$work/display.log" >&2; die "the display ended"; }
  rss_mb
}

small_first=$(show small)
say "display (pid $display_pid): 20-line cart $small_first MB"
bigs=() cleared=() smalls=()
for ((round = 1; round <= rounds; round++)); do
  bigs+=("$(show big)")
  cleared+=("$(show clear)")
  smalls+=("$(show small)")
  say "round $round: $lines lines ${bigs[-1]} MB, cleared ${cleared[-1]} MB, 20 lines ${smalls[-1]} MB"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
node -e '
  const [small, big, cleared, lines] = process.argv.slice(1).map(Number);
  const over = (v) => (v - small >= 0 ? "+" : "") + (v - small).toFixed(1);
  console.log(`cart memory: medians over the 20-line cart (${small.toFixed(1)} MB): ${lines} lines ${over(big)} MB, after the clear ${over(cleared)} MB`);
  let bad = false;
  if (big - small > 20) { console.log("cart memory: FAIL: the big cart takes more than 20 MB over the 20-line one"); bad = true; }
  if (cleared - small > 5) { console.log("cart memory: FAIL: more than 5 MB stays after the clear"); bad = true; }
  if (!bad) console.log("cart memory: within bounds");
  process.exit(bad ? 1 : 0);
' "$(median "$small_first" "${smalls[@]}")" "$(median "${bigs[@]}")" "$(median "${cleared[@]}")" "$lines"
