#!/usr/bin/env bash
# The soak's verdict over its samples (bench/soak.sh --summary): made-up runs of 30 minutes
# whose resident memory swings with the stream as a real run's does, with and without growth,
# with workers that come and go, Qt's shared pool growing to its largest fill, and a thread or
# a file that leaks.
set -euo pipefail
soak=$(dirname "$0")/../../bench/soak.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# samples GROWTH_KB [NAME=VALUE...] > CSV
#   GROWTH_KB  resident memory added evenly from the warm-up to the end
#   leak_th  a thread that appears at this second and stays (0: none)
#   leak_fd  a file likewise
#   pool_at  Qt's shared pool goes from 14 to 15 threads (and files) at this second
#   flicker  a worker thread and its file there every other second in the last 5 minutes
#   old      the six columns of earlier runs, without the shared pool
#   duration seconds sampled (default 1800)
samples() {
  local assignments=(-v growth="$1") option
  for option in "${@:2}"; do assignments+=(-v "$option"); done
  awk "${assignments[@]}" 'BEGIN {
    if (!duration) duration = 1800
    warmup = 300
    printf "seconds,rss_kb,rss_anon_kb,cpu_percent,fds,threads%s\n", old ? "" : ",shared_pool"
    for (t = 1; t <= duration; t++) {
      # A cart that grows and clears every 50 s: about 10 MB of swing.
      rss = 100000 + 10000 * ((t % 50) / 50) + (t > warmup ? growth * (t - warmup) / (duration - warmup) : 0)
      pool = (pool_at && t >= pool_at) ? 15 : 14
      extra = (leak_th && t >= leak_th) + (flicker && t > duration - 300 && t % 2)
      files = (leak_fd && t >= leak_fd) + (flicker && t > duration - 300 && t % 2)
      threads = 13 + pool + extra; fds = 24 + pool + files
      if (old) printf "%d,%d,%d,2.0,%d,%d\n", t, rss, rss / 2, fds, threads
      else printf "%d,%d,%d,2.0,%d,%d,%d\n", t, rss, rss / 2, fds, threads, pool
    }
  }'
}

# name | memory growth (kB) | other options of samples() | status | lines the verdict must print (";" between)
cases=(
  "steady|0||0|soak: within bounds"
  "grows 500 kB|500||0|soak: within bounds"
  "grows 2 MB|2048||1|FAIL: resident memory grew"
  "Qt's shared pool grows to its largest fill|0|pool_at=1000|0|soak: within bounds;the shared pool: 14 threads after warm-up, 15 at the end"
  "a worker there every other second at the end|0|flicker=1|0|soak: within bounds"
  "a thread leaks|0|leak_th=1000|1|FAIL: threads grew;threads: 13 after warm-up, 14 at the end"
  "a file leaks|0|leak_fd=1000|1|FAIL: open files grew"
  "an earlier run's samples, without the pool column|0|old=1|0|soak: within bounds"
  "an earlier run's samples with a leaked thread|0|old=1 leak_th=1000|1|FAIL: threads grew"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name growth options expected_status expected <<<"$row"
  read -r -a assignments <<<"$options"
  csv=$work/run.csv
  samples "$growth" ${assignments[@]+"${assignments[@]}"} >"$csv"
  status=0
  out=$(bash "$soak" --summary "$csv" --warmup 300 2>&1) || status=$?
  ok=1
  [ "$status" -eq "$expected_status" ] || ok=0
  IFS=';' read -r -a lines <<<"$expected"
  for line in "${lines[@]}"; do grep -qF -- "$line" <<<"$out" || ok=0; done
  if [ "$ok" -eq 1 ]; then
    echo "ok    $name"
  else
    echo "FAIL  $name: status $status (expected $expected_status), output:"
    sed 's/^/        /' <<<"$out"
    failures=$((failures + 1))
  fi
done

# Too short a run for a verdict.
samples 0 duration=150 >"$work/short.csv"
if out=$(bash "$soak" --summary "$work/short.csv" --warmup 60 2>&1) || ! grep -q "too few samples" <<<"$out"; then
  echo "FAIL  a run too short for a verdict: $out"
  failures=$((failures + 1))
else
  echo "ok    a run too short for a verdict"
fi

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
