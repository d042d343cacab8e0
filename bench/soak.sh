#!/usr/bin/env bash
# Soak: the real display program for a long, bounded time against the reference relay and the
# reference image back end, fed a mixed stream of events with empty-cart periods in which the
# carousel plays; samples its resident memory, CPU, open files and threads. See docs/soak.md.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: bench/soak.sh [--build DIR] [--minutes N] [--warmup S] [--interval S] [--csv FILE]
       bench/soak.sh --summary FILE [--warmup S]

  --build DIR    build folder with the programs (default build/release)
  --minutes N    how long the display runs (default 30)
  --warmup S     seconds before the baseline is taken (default 300, or a quarter of a
                 shorter run; at most a third of the run)
  --interval S   seconds between samples (default 1)
  --csv FILE     where the samples go (default DIR/soak.csv)
  --summary FILE only the verdict over the samples of an earlier run (the warm-up as given)

Fails when the trend of resident memory after the warm-up grows by more than 1 MB, when open
files or threads grow, or when the display ends early.
EOF
}

say() { printf 'soak: %s\n' "$*"; }
die() { printf 'soak: %s\n' "$*" >&2; exit 1; }

# The verdict over a CSV of samples. Resident memory swings by tens of megabytes with the stream
# (a big cart, then its clear), so two short windows differ by more than the 1 MB the run must
# stay within even when nothing grows. The growth is therefore a trend: the time after the warm-up
# is cut into ten equal stretches of several rounds each, and a least-squares line through their
# medians gives it (its slope times the time sampled), with its standard error. The medians of the
# window after the warm-up and of the last one are printed beside it. Open files and threads
# compare by what stays: the count of those two windows that nine samples in ten reach, so that a
# worker that comes and goes (one may be there half the time) is not growth, while a thread or a
# file that leaks stays in every sample after it. Threads of Qt's shared pool are counted apart
# and left out of both: the raster paint engine fills large areas on them, as many at once as the
# area asks for up to one a core, and with work every few seconds they seldom expire; so their
# count rises to the largest fill so far and stays, bounded by the pool. Each has a wakeup file of
# its own, left out of the open files with it. The display's own pools have names of their own and
# count as threads.
summarise() {
  local csv=$1 warmup=$2 duration window
  duration=$(awk -F, 'NR > 1 { last = $1 } END { print last + 0 }' "$csv")
  window=$((warmup < 120 ? warmup : 120))
  awk -F, -v warmup="$warmup" -v window="$window" -v duration="$duration" -v parts=10 '
    function median(list, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    # What nine samples in ten reach: the tenth percentile (the list is sorted by median()).
    function staying(list, n) { median(list, n); return list[int((n + 9) / 10)] }
    NR == 1 { next }
    # The shared pool ($7) is left out of the threads and the open files; earlier samples have none.
    { pool = $7 + 0; fds = $5 - pool; threads = $6 - pool }
    # Anonymous memory in huge pages ($8), where the samples have it: the kernel may gather a
    # heap of small pages into a huge one later, and the memory of that page is then resident
    # whole; a step in it beside a step in resident memory points to the kernel, not the display.
    NF >= 8 { huge = 1 }
    $1 >= warmup && $1 < warmup + window { a++; rssA[a] = $2; anonA[a] = $3; fdA[a] = fds; thA[a] = threads; poolA[a] = pool; hugeA[a] = $8 + 0 }
    $1 > duration - window { b++; rssB[b] = $2; anonB[b] = $3; fdB[b] = fds; thB[b] = threads; poolB[b] = pool; hugeB[b] = $8 + 0 }
    $1 >= warmup {
      cpu += $4; n++; if ($2 > peak) peak = $2; if (fds > fdPeak) fdPeak = fds; if (threads > thPeak) thPeak = threads
      if (pool > poolPeak) poolPeak = pool
      # Its stretch: one of ten equal parts of the time after the warm-up.
      k = int(($1 - warmup) * parts / (duration - warmup)); if (k >= parts) k = parts - 1
      count[k]++; part[k, count[k]] = $2
    }
    END {
      if (a == 0 || b == 0 || warmup + window > duration - window || n < 3) { print "soak: too few samples for a verdict"; exit 1 }
      ra = median(rssA, a); rb = median(rssB, b); na = median(anonA, a); nb = median(anonB, b)
      fa = staying(fdA, a); fb = staying(fdB, b); ta = staying(thA, a); tb = staying(thB, b)
      pa = staying(poolA, a); pb = staying(poolB, b)
      # The trend through the medians of ten equal stretches, in kB over the time sampled.
      span = duration - warmup
      for (k = 0; k < parts; k++) {
        if (!count[k]) { print "soak: too few samples for a verdict"; exit 1 }
        delete list; for (i = 1; i <= count[k]; i++) list[i] = part[k, i]
        mx[k] = (k + 0.5) * span / parts; my[k] = median(list, count[k]); sx += mx[k]; sy += my[k]
      }
      sx /= parts; sy /= parts
      for (k = 0; k < parts; k++) { cxx += (mx[k] - sx) ^ 2; cxy += (mx[k] - sx) * (my[k] - sy) }
      slope = cxy / cxx
      for (k = 0; k < parts; k++) residual += (my[k] - sy - slope * (mx[k] - sx)) ^ 2
      growth = slope * span; spread = sqrt(residual / (parts - 2) / cxx) * span
      printf "%d s sampled, warm-up %d s, windows of %d s\n", duration, warmup, window
      printf "resident memory: trend %+d kB (standard error %d kB) over the %d s after warm-up, through the medians of ten stretches; medians %.1f MB after warm-up, %.1f MB at the end (%+d kB, anonymous %+d kB); peak %.1f MB\n", growth, spread, span, ra / 1024, rb / 1024, rb - ra, nb - na, peak / 1024
      if (huge) printf "in huge pages: medians %.1f MB after warm-up, %.1f MB at the end\n", median(hugeA, a) / 1024, median(hugeB, b) / 1024
      printf "open files: %d after warm-up, %d at the end (peak %d); threads: %d after warm-up, %d at the end (peak %d); each the count nine samples in ten reach, Qt'"'"'s shared pool left out; the shared pool: %d threads after warm-up, %d at the end (peak %d)\n", fa, fb, fdPeak, ta, tb, thPeak, pa, pb, poolPeak
      printf "CPU after warm-up: %.1f %% of one core on average\n", cpu / n
      bad = 0
      if (growth > 1024) { print "soak: FAIL: resident memory grew by more than 1 MB"; bad = 1 }
      if (fb > fa) { print "soak: FAIL: open files grew"; bad = 1 }
      if (tb > ta) { print "soak: FAIL: threads grew"; bad = 1 }
      if (!bad) print "soak: within bounds"
      exit bad
    }' "$csv"
}

build_dir=build/release
minutes=30
warmup=''
interval=1
csv=''
summary=''
while [ $# -gt 0 ]; do
  case $1 in
    --build | --minutes | --warmup | --interval | --csv | --summary) [ $# -ge 2 ] || die "$1 needs a value" ;;&
    --build) build_dir=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --interval) interval=$2; shift 2 ;;
    --csv) csv=$2; shift 2 ;;
    --summary) summary=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
whole() { [[ $1 =~ ^[1-9][0-9]*$ ]] || die "\"$1\" is not a whole number above 0"; }
whole "$minutes"
duration=$((minutes * 60))
[ -n "$warmup" ] || warmup=$((duration / 4 < 300 ? duration / 4 : 300))
whole "$warmup"
whole "$interval"
if [ -n "$summary" ]; then
  summarise "$summary" "$warmup"
  exit
fi
[ $((warmup * 3)) -le "$duration" ] || die "the warm-up ($warmup s) may be at most a third of the run ($duration s)"
csv=${csv:-$build_dir/soak.csv}

display_bin=$build_dir/src/app/customer-display
relay_bin=$build_dir/tools/relay/relay
sender_bin=$build_dir/tools/pos-send/pos-send
images_bin=$build_dir/tools/image-backend/image-backend
images_dir=$build_dir/tools/image-backend/demo-images
for program in "$display_bin" "$relay_bin" "$sender_bin" "$images_bin"; do
  [ -x "$program" ] || die "$program is missing; build it first"
done
[ -r "$images_dir/catalog.json" ] || die "$images_dir is missing; build the demo-images target first"

# A real X server at 1920x1080 where there is none, and the software renderer either way.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${SOAK_NESTED:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || die "no window system and no xvfb-run (run scripts/setup)"
  SOAK_NESTED=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --build "$build_dir" --minutes "$minutes" \
    --warmup "$warmup" --interval "$interval" --csv "$csv"
fi
export QT_QUICK_BACKEND=software

# shellcheck source=bench/lib/processes.sh
source "$(dirname "$0")/lib/processes.sh"
start_work soak

start_relay "$relay_bin" || die "the relay did not start"

"$images_bin" --folder "$images_dir" --port 0 </dev/null >"$work/images.log" 2>&1 &
pids+=($!)
await_line "$work/images.log" ' at (http://127\.0\.0\.1:[0-9]+)$' $! || die "the image back end did not start"
api=${BASH_REMATCH[1]}
store=$(grep -o '"stores": *{ *"[^"]*"' "$images_dir/catalog.json" | grep -o '"[^"]*"$' | tr -d '"')
[ -n "$store" ] || die "no store in $images_dir/catalog.json"

# One round of the event stream, about 50 s; pos-send plays it again and again. The cart grows
# a line at a time, a weight comes and goes, fonts change and change back, a big cart comes,
# the payment runs through its statuses with a QR picture and a hosted payment QR, and after
# the clear the carousel plays for 20 s. Every round asks for the store's images once more.
line() {
  local i=$1 price=$((300 + (i * 37) % 900))
  printf '{"id":"soak-%d","count":%d,"voidItem":%d,"voidReason":null,"kitchenNote":%s,"notePrice":0.5,"rateOfDiscount":%d,' \
    "$i" $((1 + i % 3)) $((i % 11 == 5 ? 1 : 0)) "$([ $((i % 4)) -eq 0 ] && echo '"no onions"' || echo null)" $((i % 5 == 0 ? 10 : 0))
  printf '"tempRate":%d.%02d,"menu":{"id":%d,"user_id":%s,"name":"Item %d","sale_price":%d.%02d,"cost":1.1},' \
    $((price / 100)) $((price % 100)) $((100 + i)) "$store" "$i" $((price / 100)) $((price % 100))
  printf '"size":[{"id":2,"size_name":"Regular","price":0}],"paidcount":0,"discountReason":null,"tag":null,'
  printf '"modifiers":[{"id":7,"quantity":2,"name":"Oat milk","price":0.8,"free_count":0},{"id":9,"quantity":1,"name":"Extra shot","price":1.0,"freeCount":1}],'
  printf '"combo_name":null,"combo_batch_id":null,"combo_combined_price":"","store_id":%s,"promoId":%s,"promo_name":%s}' \
    "$store" "$([ $((i % 6)) -eq 1 ] && echo '"PR-7"' || echo null)" "$([ $((i % 6)) -eq 1 ] && echo '"Meal Deal"' || echo null)"
}
cart() {
  local n=$1 i sep=''
  printf '{"orders":['
  for ((i = 1; i <= n; i++)); do
    printf '%s' "$sep"
    line "$i"
    sep=','
  done
  printf '],"discount":"1.00","surcharge":"0.50","gratuity":"0.00"}\n'
}
picture=$(grep -o '"images": *\[ *"[^"]*"' "$images_dir/catalog.json" | grep -o '"[^"]*"$' | tr -d '"')
{
  echo '{"image_added":true}'
  for ((n = 1; n <= 15; n++)); do
    cart "$n"
    echo '{"_delay_ms": 300}'
  done
  echo '{"Weight":0.482,"price":1.92}'
  echo '{"_delay_ms": 1500}'
  echo '{"Weight":0}'
  echo '{"font":{"totalLabelBold":22,"totalValueBold":34,"itemName":20}}'
  echo '{"_delay_ms": 500}'
  cart 80
  echo '{"_delay_ms": 2000}'
  echo '{"font":{"totalLabelBold":18,"totalValueBold":28,"itemName":16}}'
  echo '{"_delay_ms": 500}'
  echo '{"status":"Payment Processing","message":"Tap, insert or swipe your card","type":"Card"}'
  echo '{"_delay_ms": 1500}'
  echo '{"status":"Payment Declined","message":"Declined by the card issuer","type":"Card"}'
  echo '{"_delay_ms": 1500}'
  printf '{"PAY_IT_NOW_QR":"%s/media/%s"}\n' "$api" "$picture"
  echo '{"_delay_ms": 1500}'
  echo '{"PAY_IT_NOW_QR_CLOSE":true}'
  echo '{"HOSTED_PAYMENT_QR":{"url":"https://pay.example.com/checkout/soak?amount=12.50","gateway":"Acme Pay","currency":"nzd"}}'
  echo '{"_delay_ms": 2000}'
  echo '{"HOSTED_PAYMENT_QR_CLOSE":true}'
  echo '{"status":"Payment Successful","message":"Change $4.40","type":"Cash"}'
  echo '{"_delay_ms": 2000}'
  echo '{"alert":"Receipt printer low on paper"}'
  echo '{"_delay_ms": 1000}'
  echo '{"clear":true}'
  echo '{"_delay_ms": 20000}'
} >"$work/round.jsonl"

# The display, with a home folder of its own.
start_display "$display_bin" "$ws_port" "$api" "$key"
await_subscribed "$sender_bin" "$http_port" '{"orders":[]}' ||
  die "the display ended or did not subscribe within 30 s"
"$sender_bin" --loop --script "$work/round.jsonl" --channel 4242 --relay "http://127.0.0.1:$http_port" \
  </dev/null >"$work/sender.log" 2>&1 &
sender_pid=$!
pids+=("$sender_pid")
say "display (pid $display_pid) on X display ${DISPLAY:-?} for $minutes min (warm-up $warmup s), samples every $interval s into $csv"

# Samples: seconds since start, resident memory (all and anonymous, kB), CPU over the last
# interval (% of one core), open file descriptors, threads, and the threads of Qt's shared pool
# among them (the only ones named "Thread (pooled)"), anonymous memory in huge pages (kB).
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$display_pid/stat"; }
status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$display_pid/status"; }
mkdir -p "$(dirname "$csv")"
echo 'seconds,rss_kb,rss_anon_kb,cpu_percent,fds,threads,shared_pool,anon_huge_kb' >"$csv"
start=$SECONDS
last_ticks=$(cpu_ticks)
last_time=$EPOCHREALTIME
while [ $((SECONDS - start)) -lt "$duration" ]; do
  sleep "$interval"
  kill -0 "$display_pid" 2>/dev/null || { tail -n 40 "$work/display.log" >&2; die "the display ended after $((SECONDS - start)) s"; }
  kill -0 "$sender_pid" 2>/dev/null || { cat "$work/sender.log" >&2; die "pos-send ended after $((SECONDS - start)) s"; }
  now_ticks=$(cpu_ticks)
  now_time=$EPOCHREALTIME
  cpu=$(awk -v t="$((now_ticks - last_ticks))" -v hz="$ticks" -v a="$last_time" -v b="$now_time" \
    'BEGIN { printf "%.1f", 100 * t / hz / (b - a) }')
  fds=$(find "/proc/$display_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  pool=$(cat "/proc/$display_pid"/task/*/comm 2>/dev/null | grep -c '^Thread (pooled)$' || true)
  huge=$(awk '$1 == "AnonHugePages:" { print $2 }' "/proc/$display_pid/smaps_rollup" 2>/dev/null || true)
  echo "$((SECONDS - start)),$(status_kb VmRSS),$(status_kb RssAnon),$cpu,$fds,$(status_kb Threads),$pool,${huge:-0}" >>"$csv"
  last_ticks=$now_ticks
  last_time=$now_time
done

summarise "$csv" "$warmup"
