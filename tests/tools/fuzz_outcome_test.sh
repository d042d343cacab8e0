#!/usr/bin/env bash
# How fuzz/run reads the end of a libFuzzer run: clean, a fault, interrupted or failed, from the
# exit status, the logs of its processes and the inputs it left. The logs are cut down from real
# runs of one process and of -jobs.
set -euo pipefail
source "$(dirname "$0")/../../fuzz/lib/outcome.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
n=0

done_log='#1000	DONE   cov: 1564 ft: 3014 corp: 823/47Kb exec/s: 137302 rss: 467Mb
Done 1000 runs in 1 second(s)
stat::number_of_executed_units: 1000'
interrupted_log='#686511	REDUCE cov: 1564 ft: 3014 corp: 823/47Kb exec/s: 137302 rss: 467Mb
==7414== libFuzzer: run interrupted; exiting
stat::number_of_executed_units: 695523'
crash_log='==81== ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011
artifact_prefix='"'"'x'"'"'; Test unit written to crash-da39a3ee
SUMMARY: AddressSanitizer: heap-buffer-overflow'
missing_log='ERROR: The required directory "corpus" does not exist'
# What a process killed outright leaves: its progress, no last word.
killed_log='#4096	pulse  cov: 1564 ft: 3014 corp: 823/47Kb exec/s: 137302 rss: 467Mb'

# case name | status | the logs' contents, "+" between processes | inputs left (space-separated) | expected
cases=(
  "one process ended as asked|0|done||clean"
  "one process interrupted|72|interrupted||interrupted"
  "one process found a crash|1|crash|crash-da39a3ee|fault"
  "one process interrupted after a slow input|72|interrupted|slow-unit-0a1b|interrupted"
  "one process found a leak while interrupted|72|interrupted|leak-77aa|fault"
  "one process with a bad folder|1|missing||failed"
  "one process ended 72 without saying it was interrupted|72|killed||failed"
  "jobs all ended as asked|0|done+done+done||clean"
  "jobs all interrupted (the parent says exit 1)|1|interrupted+interrupted||interrupted"
  "jobs, one had ended before the rest were interrupted|1|done+interrupted+interrupted||interrupted"
  "jobs, one found a timeout|1|interrupted+done|timeout-5e5e|fault"
  "jobs, one killed outright|1|interrupted+killed||failed"
  "jobs, none started|1|missing+missing||failed"
  "no log at all|1|||failed"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name status contents inputs expected <<<"$row"
  dir=$work/case$((++n))
  mkdir -p "$dir/artifacts"
  # An input from an earlier run, before the marker: never this run's finding.
  touch -d '2020-01-01' "$dir/artifacts/t-crash-old"
  touch -d '2021-01-01' "$dir/marker"
  logs=()
  IFS='+' read -r -a kinds <<<"$contents"
  for i in "${!kinds[@]}"; do
    var=${kinds[$i]}_log
    printf '%s\n' "${!var}" >"$dir/fuzz-$i.log"
    logs+=("$dir/fuzz-$i.log")
  done
  for input in $inputs; do : >"$dir/artifacts/t-$input"; done
  got=$(fuzz_outcome "$status" "$dir/marker" "$dir/artifacts/t-" ${logs[@]+"${logs[@]}"})
  if [ "$got" = "$expected" ]; then
    echo "ok    $name: $got"
  else
    echo "FAIL  $name: expected $expected, got $got"
    failures=$((failures + 1))
  fi
done

# The findings listed are this run's, slow inputs and older ones left out.
dir=$work/listing
mkdir -p "$dir/artifacts"
touch -d '2021-01-01' "$dir/marker"
touch -d '2020-01-01' "$dir/artifacts/t-crash-old"
: >"$dir/artifacts/t-crash-new"
: >"$dir/artifacts/t-slow-unit-new"
: >"$dir/artifacts/u-crash-other-target"
listed=$(fuzz_new_findings "$dir/marker" "$dir/artifacts/t-")
if [ "$listed" = "$dir/artifacts/t-crash-new" ]; then
  echo "ok    the findings listed: only this run's, of this target, not slow"
else
  echo "FAIL  the findings listed: got [$listed]"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
