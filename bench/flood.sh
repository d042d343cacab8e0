#!/usr/bin/env bash
# Flood: the real display program fed about 10,000 events a second through the reference relay
# for a bounded time (big carts, payment statuses, weights and fonts, alternating); reports what
# was sent, what the display applied, its memory and CPU, and whether it ended in the state last
# sent. See docs/soak.md.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: bench/flood.sh [--build DIR] [--seconds N] [--rate N] [--connections N] [--lines N]
                      [--batch N] [--settle N] [--backend-nice N] [--display-cpu N]

  --build DIR       build folder with the programs (default build/release, else build/dev)
  --seconds N       how long the flood lasts (default 60)
  --rate N          events a second asked for (default 10000)
  --connections N   publish requests in flight at once (default 8)
  --lines N         lines of each cart (default 40)
  --batch N         events a publish request carries at most, one a line (default 10)
  --settle N        seconds the display may take to catch up after the flood (default 120)
  --backend-nice N  run the relay and the publisher at this niceness (default 0): in a store
                    they run on other machines, here they take the display's CPU
  --display-cpu N   run the display alone on CPU N (or CPUs N,M,...), and the relay, the
                    publisher and the X server on the other CPUs: a store's display machine,
                    where the back end is elsewhere

Fails when the display ends, or does not show and store the last state sent.
EOF
}

say() { printf 'flood: %s\n' "$*"; }
die() { printf 'flood: %s\n' "$*" >&2; exit 1; }

build_dir=build/release
[ -x "$build_dir/src/app/customer-display" ] || build_dir=build/dev
seconds=60
rate=10000
connections=8
lines=40
batch=10
settle=120
backend_nice=0
display_cpu=
arguments=("$@")
while [ $# -gt 0 ]; do
  case $1 in
    --build | --seconds | --rate | --connections | --lines | --batch | --settle | --backend-nice | --display-cpu) [ $# -ge 2 ] || die "$1 needs a value" ;;&
    --build) build_dir=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --lines) lines=$2; shift 2 ;;
    --batch) batch=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --backend-nice) backend_nice=$2; shift 2 ;;
    --display-cpu) display_cpu=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
for number in "$seconds" "$rate" "$connections" "$lines" "$batch" "$settle"; do
  [[ $number =~ ^[1-9][0-9]*$ ]] || die "\"$number\" is not a whole number above 0"
done
[[ $backend_nice =~ ^[0-9]+$ ]] && [ "$backend_nice" -le 19 ] || die "--backend-nice takes 0 to 19"
[ "$batch" -le 1000 ] || die "the relay takes at most 1000 events a request"
[ "$connections" -le 16 ] || die "the relay takes at most 16 publish connections at once"
if [ -n "$display_cpu" ]; then
  cpus=$(getconf _NPROCESSORS_ONLN)
  [[ $display_cpu =~ ^[0-9]+(,[0-9]+)*$ ]] || die "--display-cpu takes CPUs from 0 to $((cpus - 1)), a comma between two"
  for cpu in ${display_cpu//,/ }; do
    [ "$cpu" -lt "$cpus" ] || die "--display-cpu takes CPUs from 0 to $((cpus - 1)), a comma between two"
  done
  cpu_words="CPU$([[ $display_cpu != *,* ]] || echo s) $display_cpu"
  # Everything this script starts runs on the other CPUs; the display is moved once started.
  others=$(seq 0 $((cpus - 1)) | grep -vxF -f <(tr , '\n' <<<"$display_cpu") | paste -sd, || true)
  [ -n "$others" ] || die "--display-cpu must leave a CPU for the relay and the publisher"
  if [ -z "${FLOOD_PINNED:-}" ]; then
    FLOOD_PINNED=1 exec taskset -c "$others" "$0" "${arguments[@]}"
  fi
fi

display_bin=$build_dir/src/app/customer-display
relay_bin=$build_dir/tools/relay/relay
sender_bin=$build_dir/tools/pos-send/pos-send
for program in "$display_bin" "$relay_bin" "$sender_bin"; do
  [ -x "$program" ] || die "$program is missing; build it first"
done
command -v node >/dev/null 2>&1 || die "node is missing (run scripts/setup)"

# A real X server at 1920x1080 where there is none, and the software renderer either way.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${FLOOD_NESTED:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || die "no window system and no xvfb-run (run scripts/setup)"
  FLOOD_NESTED=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "${arguments[@]}"
fi
export QT_QUICK_BACKEND=software

# shellcheck source=bench/lib/processes.sh
source "$(dirname "$0")/lib/processes.sh"
start_work flood "${FLOOD_KEEP:-}"

start_relay "$relay_bin" || die "the relay did not start"
# Every thread of the relay (a niceness belongs to a thread); threads it makes later inherit it.
if [ "$backend_nice" -gt 0 ]; then
  for task in /proc/"$relay_pid"/task/*; do renice -n "$backend_nice" -p "${task##*/}" >/dev/null; done
fi

# The display, with a home folder of its own; its image back end is a loopback port nobody
# listens on, so the catalog fetches every new store asks for fail at once and stay local.
# It reports its frames, rebuilds and longest UI-thread stall every second, and the scene
# graph logs the time of each frame it draws and its parts.
CUSTOMER_DISPLAY_UI_REPORT=1 QT_LOGGING_RULES="${QT_LOGGING_RULES:+$QT_LOGGING_RULES;}qt.scenegraph.time.renderloop=true" start_display "$display_bin" "$ws_port" "http://127.0.0.1:9" "$key"
# All its threads; those it makes later inherit the CPU of the thread that makes them.
[ -z "$display_cpu" ] || taskset -a -p -c "$display_cpu" "$display_pid" >/dev/null || die "could not move the display to $cpu_words"
await_subscribed "$sender_bin" "$http_port" '{"orders":[]}' ||
  die "the display ended or did not subscribe within 30 s"
sleep 2

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/${1:-$display_pid}/stat"; }
rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$display_pid/status"; }
alive() { kill -0 "$display_pid" 2>/dev/null || { tail -n 40 "$work/display.log" >&2; die "the display ended"; }; }

say "display (pid $display_pid) on X display ${DISPLAY:-?}: $rate events/s asked for $seconds s," \
  "$connections connections, up to $batch events a request, carts of $lines lines$([ "$backend_nice" -eq 0 ] || echo ", relay and publisher at nice $backend_nice")$([ -z "$display_cpu" ] || echo ", the display alone on $cpu_words")"
rss_start=$(rss_kb)
rss_peak=$rss_start
ticks_start=$(cpu_ticks)
relay_ticks_start=$(cpu_ticks "$relay_pid")
# The machine's time stolen by the host for other guests, all CPUs together (the steal column of
# /proc/stat, 0 on a machine of its own): on a virtual machine a thread the guest sees running
# may not run at all, and a late heartbeat then is neither work nor a wait for a CPU.
steal_ticks() { awk '$1 == "cpu" { print $9 + 0 }' /proc/stat; }
steal_start=$(steal_ticks)
# The same for the display's own CPUs, when it has some, sampled through the flood as well, so
# that each second's longest stall can be set beside what the host took from them meanwhile.
if [ -n "$display_cpu" ]; then
  node bench/host_steal.mjs sample "$display_cpu" "$work/steal" </dev/null 2>"$work/steal.err" &
  steal_sampler_pid=$!
  pids+=("$steal_sampler_pid")
fi
# The UI thread's time on a CPU and its time ready to run but waiting for one (ns): on a small
# machine shared with the relay, the publisher and the X server, a late heartbeat may be either.
# `thread_sched [TID]`: the UI thread's figures, or those of the display's thread TID.
thread_sched() { awk '{ print $1, $2 }' "/proc/$display_pid/task/${1:-$display_pid}/schedstat" 2>/dev/null || echo "0 0"; }
# `sched_words RUN WAIT`: two differences of those figures in words.
sched_words() { awk -v r="$1" -v w="$2" 'BEGIN { printf "%.1f s on a CPU, %.1f s ready but waiting for one", r / 1e9, w / 1e9 }'; }
read -r ui_run_start ui_wait_start < <(thread_sched)
# The software renderer's render thread, where the display has one (Qt names it after its class).
render_tid=$(grep -l '^QSGSoftwareRend' /proc/"$display_pid"/task/*/comm 2>/dev/null | head -n 1 | cut -d/ -f5 || true)
[ -z "$render_tid" ] || read -r render_run_start render_wait_start < <(thread_sched "$render_tid")
time_start=$EPOCHREALTIME
log_start=$(wc -l <"$work/display.log")
nice -n "$backend_nice" node bench/flood_publish.mjs "$http_port" 4242 "$seconds" "$rate" "$connections" "$lines" "$batch" \
  </dev/null >"$work/publisher.out" 2>"$work/publisher.err" &
publisher_pid=$!
pids+=("$publisher_pid")
while kill -0 "$publisher_pid" 2>/dev/null; do
  alive
  now=$(rss_kb)
  [ "$now" -gt "$rss_peak" ] && rss_peak=$now
  sleep 0.2
done
wait "$publisher_pid" || { cat "$work/publisher.err" >&2; die "the publisher failed"; }
ticks_flood=$(cpu_ticks)
relay_ticks_flood=$(cpu_ticks "$relay_pid")
steal_flood=$(steal_ticks)
if [ -n "$display_cpu" ]; then
  kill -TERM "$steal_sampler_pid" 2>/dev/null || true
  wait "$steal_sampler_pid" 2>/dev/null || true
fi
read -r ui_run_flood ui_wait_flood < <(thread_sched)
[ -z "$render_tid" ] || read -r render_run_flood render_wait_flood < <(thread_sched "$render_tid")
time_flood=$EPOCHREALTIME
log_flood=$(wc -l <"$work/display.log")
figures=$(tail -n 1 "$work/publisher.out")
field() { node -e 'console.log(JSON.parse(process.argv[1])[process.argv[2]])' "$figures" "$1"; }
final_store=$(field finalStore)

# What the display shows and stores once it caught up: the last store (its own log) and the
# last fonts (its settings file), both from the closing events.
settings=$work/home/Documents/CustomerDisplay.gs
ended_right() {
  FIGURES=$figures SETTINGS=$settings node -e '
    const fs = require("fs");
    const want = JSON.parse(process.env.FIGURES);
    let stored;
    try { stored = JSON.parse(fs.readFileSync(process.env.SETTINGS, "utf8")); } catch { process.exit(1); }
    let fonts = stored.FONT_CONFIG;
    if (typeof fonts === "string") fonts = JSON.parse(fonts);
    const same = fonts && Object.entries(want.finalFont).every(([k, v]) => Number(fonts[k]) === v);
    process.exit(same && String(stored.RES_ID) === want.finalStore ? 0 : 1);' &&
    grep -q "writing terminal id $final_store\$" "$work/display.log"
}
caught_up=''
start=$SECONDS
while [ $((SECONDS - start)) -lt "$settle" ]; do
  alive
  now=$(rss_kb)
  [ "$now" -gt "$rss_peak" ] && rss_peak=$now
  if ended_right; then
    caught_up=$(awk -v a="$time_flood" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    break
  fi
  sleep 0.2
done
sleep 2
alive
rss_end=$(rss_kb)
ticks_end=$(cpu_ticks)
time_end=$EPOCHREALTIME

# The carts the display applied: one "writing terminal id" line each, counting up.
grep -o 'writing terminal id [0-9]*$' "$work/display.log" | awk '{ print $4 }' >"$work/applied" || true
read -r applied inversions < <(awk -v final="$final_store" '
  $1 != final { n++; if (n > 1 && $1 < last) back++; last = $1 } END { print n + 0, back + 0 }' "$work/applied")
published=$(grep -c '^.*published [0-9]* bytes to 4242 (1 subscriber)' "$work/relay.log" || true)
dropped=$(grep -c 'dropping .* fell behind' "$work/relay.log" || true)
connects=$(grep -c 'subscribed .* to 4242' "$work/relay.log" || true)

node -e '
  const f = JSON.parse(process.argv[1]);
  const [hz, t0, t1, t2, c0, c1, c2, r0, r1] = process.argv.slice(2).map(Number);
  console.log(`flood: sent ${f.sent} events in ${f.seconds.toFixed(1)} s (${(f.sent / f.seconds).toFixed(0)}/s, ` +
    `${(f.bytes / 1048576).toFixed(1)} MiB): ${f.carts} carts, ${f.fonts} font changes; ` +
    `${f.delivered} reached a subscriber, ${f.undelivered} found none, ${f.failed} refused or failed`);
  console.log(`flood: display CPU: ${(100 * (c1 - c0) / hz / (t1 - t0)).toFixed(0)} % of one core during the flood, ` +
    `${(100 * (c2 - c1) / hz / (t2 - t1)).toFixed(0)} % after it; the relay ${(100 * (r1 - r0) / hz / (t1 - t0)).toFixed(0)} % during the flood`);' \
  "$figures" "$ticks" "$time_start" "$time_flood" "$time_end" "$ticks_start" "$ticks_flood" "$ticks_end" \
  "$relay_ticks_start" "$relay_ticks_flood"
say "relay: $published events published to the display's channel with it subscribed;" \
  "subscriptions $connects, subscribers dropped for falling behind $dropped"
grep 'dropping .* fell behind' "$work/relay.log" | sed 's/^/  /' || true
say "carts applied by the display: $applied of $(field carts) sent" \
  "($inversions applied after a later one)"
# The display's seconds during the flood: frames drawn, screen rebuilds, longest UI stall.
sed -n "$((log_start + 1)),${log_flood}p" "$work/display.log" |
  sed -n 's/^ui: 1\.0 s: \([0-9]*\) frames, \([0-9]*\) screen rebuilds, .* \([0-9.]*\) ms, ending at \([0-9.]*\) s on the monotonic clock$/\1 \2 \3 \4/p' >"$work/ui"
read -r ui_seconds frames rebuilds worst_ratio stall < <(awk '
  { n++; f += $1; r += $2; if ($1 > 0 && $2 / $1 > worst) worst = $2 / $1; if ($3 > s) s = $3 }
  END { printf "%d %d %d %.1f %.1f\n", n, f, r, worst, s }' "$work/ui")
say "screen during the flood ($ui_seconds s reported): $frames frames, $rebuilds rebuilds" \
  "($(awk -v f="$frames" -v r="$rebuilds" 'BEGIN { printf "%.2f", f ? r / f : 0 }') per frame, at most $worst_ratio in one second);" \
  "longest UI-thread stall $stall ms (the gap of a 4 ms heartbeat)"
say "longest UI-thread stall of each second: median $(sort -n -k3 "$work/ui" | awk '{ a[NR] = $3 } END { printf "%.1f ms, p90 %.1f ms", a[int((NR + 1) / 2)], a[int(NR * 0.9 + 0.5)] }');" \
  "$(awk '$3 > 1000 / 60 { over++; if (!first) first = NR } END { printf "%d of %d seconds over a frame (16.7 ms)", over, NR; if (over) printf ", the first of them second %d", first }' "$work/ui")"
# The frames drawn during the flood: "Frame rendered with 'software' renderloop in 9ms, polish=0,
# sync=1, render=7, swap=0, ...". Where a stall comes from: the frames themselves or the work
# between them. Only frames drawn on the UI thread are logged so (a render loop without a
# render thread, as where the environment asks for QSG_RENDER_LOOP=basic).
sed -n "$((log_start + 1)),${log_flood}p" "$work/display.log" |
  sed -n 's/^Frame rendered with .* in \([0-9]*\)ms, polish=\([0-9]*\), sync=\([0-9]*\), render=\([0-9]*\), swap=\([0-9]*\).*/\1 \2 \3 \4 \5/p' >"$work/frames"
if [ -s "$work/frames" ]; then
  say "frames drawn: $(sort -n -k1 "$work/frames" | awk '
    { n++; t[n] = $1; if ($1 > 16) { over++; p += $2; s += $3; r += $4; w += $5 } }
    END {
      printf "median %d ms, p90 %d ms, longest %d ms; %d of %d over 16 ms", t[int((n + 1) / 2)], t[int(n * 0.9 + 0.5)], t[n], over, n
      if (over) printf " (on average polish %.1f, sync %.1f, render %.1f, swap %.1f ms)", p / over, s / over, r / over, w / over
    }')"
fi
say "UI thread during the flood: $(sched_words $((ui_run_flood - ui_run_start)) $((ui_wait_flood - ui_wait_start)))"
[ -z "$render_tid" ] ||
  say "render thread during the flood: $(sched_words $((render_run_flood - render_run_start)) $((render_wait_flood - render_wait_start)))"
say "host: $(awk -v s=$((steal_flood - steal_start)) -v hz="$ticks" -v a="$time_start" -v b="$time_flood" -v n="$(getconf _NPROCESSORS_ONLN)" \
  'BEGIN { printf "%.1f s of CPU time stolen during the flood, %.1f %% of all %d CPUs", s / hz, 100 * s / hz / (b - a) / n, n }') (steal, from /proc/stat)"
if [ -n "$display_cpu" ]; then
  if [ -s "$work/steal" ]; then
    # All the sampler saw, from its first sample to the one it took as it ended; then "second 3
    # (18.2 ms): 40" for each second over a frame: its longest gap, and the milliseconds stolen
    # from the display's CPUs while it lasted.
    stolen=$(awk 'NR == 1 { first = $2 } END { print $2 - first }' "$work/steal")
    within=$(awk '$3 > 1000 / 60 { print NR, $3, $4 }' "$work/ui" | node bench/host_steal.mjs within "$work/steal" "$ticks" |
      paste -sd, | sed 's/,/, /g')
    say "host: from the display's $cpu_words, $(awk -v s="$stolen" -v hz="$ticks" -v a="$time_start" -v b="$time_flood" -v n="$(tr , '\n' <<<"$display_cpu" | wc -l)" \
      'BEGIN { printf "%.1f s stolen during the flood, %.1f %% of their time", s / hz, 100 * s / hz / (b - a) / n }')$([ -z "$within" ] || echo "; within the longest gap of each second over a frame, in ms (a tick either side): $within")"
  else
    say "host: the steal of the display's CPUs was not sampled ($(head -c 200 "$work/steal.err"))"
  fi
fi
say "display resident memory: $((rss_start / 1024)) MB before, peak $((rss_peak / 1024)) MB, $((rss_end / 1024)) MB at the end"
if [ -n "$caught_up" ]; then
  say "last state: shown and stored as sent (store and fonts), $caught_up s after the flood ended" \
    "(closing events sent again while no one was subscribed: $(field closingRetries))"
else
  say "FAIL: last state: not the one sent within $settle s after the flood" \
    "($(field closingDelivered) of the 2 closing events reached a subscriber)"
  exit 1
fi
# Every cart sent must have been applied: a display the relay dropped for falling behind misses
# what was published while it was away.
if [ "$applied" -lt "$(field carts)" ]; then
  say "FAIL: the display applied $applied of the $(field carts) carts sent" \
    "(times the relay dropped it for falling behind: $dropped)"
  exit 1
fi
