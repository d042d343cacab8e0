#!/usr/bin/env bash
# The reference relay's memory with a subscriber that stops reading: a raw WebSocket client
# subscribes and then reads nothing while pos-send publishes 1 MiB events to its channel. The
# relay must drop it once its queue passes the limit (16 MiB) and give the memory back.
#
#   bench/relay_backpressure.sh [BUILD_DIR]     (default build/release, else build/dev)
#
# Prints the relay's resident memory before, at its peak, and a second after the drop.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
[ -x "$dir/tools/relay/relay" ] || dir=build/dev
relay_bin=$dir/tools/relay/relay
sender_bin=$dir/tools/pos-send/pos-send
events=${EVENTS:-64}
for program in "$relay_bin" "$sender_bin"; do
  [ -x "$program" ] || { echo "backpressure: $program is missing: build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/relay-backpressure.XXXXXX")
relay_pid=''
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null && wait "$relay_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$relay_bin" --port 0 --http-port 0 </dev/null >"$work/relay.log" 2>&1 &
relay_pid=$!
ws_port='' http_port=''
for ((tries = 0; tries < 100; tries++)); do
  if [[ $(head -n 1 "$work/relay.log" 2>/dev/null || true) =~ clients\ at\ ws://[^:/]+:([0-9]+)/.*publish\ at\ http://[^:/]+:([0-9]+)/ ]]; then
    ws_port=${BASH_REMATCH[1]} http_port=${BASH_REMATCH[2]}
    break
  fi
  sleep 0.1
done
[ -n "$http_port" ] || { echo "backpressure: the relay did not start" >&2; cat "$work/relay.log" >&2; exit 1; }
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$relay_pid/status"; }

# The stalled subscriber: the handshake, one masked subscribe frame, then never a read.
exec 3<>"/dev/tcp/127.0.0.1/$ws_port"
printf 'GET /app/localdevrelaykey0001 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n' >&3
sleep 0.3
subscribe='{"event":"pusher:subscribe","data":{"channel":"4242"}}'
printf "\\x81\\x$(printf '%x' $((0x80 | ${#subscribe})))\\x00\\x00\\x00\\x00%s" "$subscribe" >&3
for ((tries = 0; tries < 50; tries++)); do
  grep -q 'subscribed .* to 4242' "$work/relay.log" && break
  sleep 0.1
done
grep -q 'subscribed .* to 4242' "$work/relay.log" || { echo "backpressure: the client did not subscribe" >&2; exit 1; }

pad=$(head -c $((1024 * 1024)) /dev/zero | tr '\0' 'x')
printf '{"pad":"%s"}' "$pad" >"$work/event.json"
before=$(rss)
peak=$before
# One pos-send per event: each event waits for the relay's answer, as a POS would.
(
  for ((i = 0; i < events; i++)); do
    "$sender_bin" --channel 4242 --relay "http://127.0.0.1:$http_port" --file "$work/event.json" >/dev/null 2>&1 || true
  done
) &
sender_pid=$!
while kill -0 "$sender_pid" 2>/dev/null; do
  now=$(rss)
  [ "$now" -gt "$peak" ] && peak=$now
  sleep 0.05
done
wait "$sender_pid" || true
sleep 1
after=$(rss)
dropped=$(grep -c 'dropping .* fell behind' "$work/relay.log" || true)
echo "relay with a stalled subscriber, $events events of 1 MiB: resident before $((before / 1024)) MiB," \
     "peak $((peak / 1024)) MiB, a second after $((after / 1024)) MiB; subscribers dropped: $dropped"
grep 'dropping' "$work/relay.log" | sed 's/^/  /' || true
