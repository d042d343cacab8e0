#!/usr/bin/env bash
# The display as a desktop session sees it: the real program, the reference relay, and for the
# X cases a real X server (Xvfb) with a window manager (openbox) and, for the tray, a real tray
# host (trayer), driven with xdotool.
#
#   session_test.sh <case> <build folder>
#
# Cases:
#   instances   offscreen: a second start exits 0 and leaves the first alone; SIGTERM and
#               SIGINT exit 0 with a font override sent just before on disk; a lock left by a
#               killed display does not block the next start
#   no-tray     Xvfb without a tray host: the display comes up full screen, works, and says so
#               in one line
#   tray        Xvfb with trayer: the icon appears, the window is full screen off the task bar,
#               tray events are logged, a click shows the hidden window as it was, the menu
#               hides and exits, and the exit keeps the last font write
#   software    Xvfb with Qt Quick's software renderer: frames are painted and presented on a
#               render thread of their own through a cart and a font change, Qt warns of no
#               thread misuse, and SIGTERM exits 0; a render loop the environment names is kept
#   package     builds the Debian package, checks its files and dependencies, and starts the
#               program extracted from it offscreen until it is on its channel
#
# Every process it starts is stopped by its id, whatever happens; each wait is bounded.
set -euo pipefail

case_name=${1:?case}
build=${2:?build folder}
relay_bin=$build/tools/relay/relay
sender_bin=$build/tools/pos-send/pos-send
display_bin=$build/src/app/customer-display
code=5150

work=$(mktemp -d "${TMPDIR:-/tmp}/cd-session-test.XXXXXX")
pids=()
cleanup() {
  local pid tries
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
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  for log in "$work"/*.log; do
    [ -f "$log" ] && { printf -- '--- %s\n' "$log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}
say() { printf '%s\n' "$*"; }

# Runs `$@` every 0.1 s until it succeeds, at most $1 seconds.
wait_for() {
  local seconds=$1 tries
  shift
  for ((tries = 0; tries < seconds * 10; tries++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- the relay, pinging every 0.2 s so that a pong proves a client has read what came before
start_relay() {
  "$relay_bin" --port 0 --http-port 0 --ping-interval 0.2 --verbose </dev/null >"$work/relay.log" 2>&1 &
  pids+=($!)
  local first=''
  wait_for 10 grep -q 'clients at' "$work/relay.log" || fail "the relay did not start"
  first=$(head -n 1 "$work/relay.log")
  [[ $first =~ clients\ at\ ws://[^:/]+:([0-9]+)/app/([a-z0-9]+),\ publish\ at\ http://[^:/]+:([0-9]+)/ ]] ||
    fail "unexpected relay banner: $first"
  ws_port=${BASH_REMATCH[1]} key=${BASH_REMATCH[2]} http_port=${BASH_REMATCH[3]}
}

subscribers() {
  local reply='' line=''
  { exec 3<>"/dev/tcp/127.0.0.1/$http_port"; } 2>/dev/null || { echo 0; return; }
  printf 'GET /channels HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
  while IFS= read -r -t 2 line <&3 || [ -n "$line" ]; do
    reply+=$line
    line=''
  done
  exec 3<&-
  if [[ $reply =~ \"$code\":\{\"subscription_count\":([0-9]+)\} ]]; then
    echo "${BASH_REMATCH[1]}"
  else
    echo 0
  fi
}
has_subscribers() { [ "$(subscribers)" -eq "$1" ]; }

# Publishes `$1` to the display's channel and returns once the display has read it: the relay
# has at most one ping out at a time, so of two pongs logged after the publish at least one
# answers a ping sent after it, which the display read after the event.
publish_and_settle() {
  local before
  before=$(grep -c 'pong from' "$work/relay.log" || true)
  "$sender_bin" --channel "$code" --relay "http://127.0.0.1:$http_port" "$1" >/dev/null ||
    fail "pos-send could not publish $1"
  wait_for 10 pongs_after "$before" || fail "the display did not answer pings after the event"
}
pongs_after() { [ "$(grep -c 'pong from' "$work/relay.log" || true)" -ge $(($1 + 2)) ]; }

# start_display <name> <home>: the program with its own home folder; its pid in display_pid.
start_display() {
  local name=$1 home=$2
  mkdir -p "$home"
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u XDG_DOCUMENTS_DIR \
    HOME="$home" XDG_RUNTIME_DIR="$work" \
    CUSTOMER_DISPLAY_RELAY_URL="ws://127.0.0.1:$ws_port" CUSTOMER_DISPLAY_RELAY_KEY="$key" \
    SECOND_DISPLAY_CODE="$code" \
    "$display_bin" </dev/null >"$work/$name.log" 2>&1 &
  display_pid=$!
  pids+=("$display_pid")
}

# end_status <pid>: waits (bounded) for the display to end; its exit status in `status`.
end_status() {
  status=0
  wait_for 10 not_running "$1" || fail "the display did not end"
  wait "$1" || status=$?
}
not_running() { ! kill -0 "$1" 2>/dev/null; }

settings_of() { cat "$1/Documents/CustomerDisplay.gs" 2>/dev/null || true; }

# --- X: a server of our own, and what it shows
start_x() {
  exec 4>"$work/display-number"
  Xvfb -displayfd 4 -screen 0 1600x900x24 -nolisten tcp </dev/null >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 4>&-
  wait_for 10 test -s "$work/display-number" || fail "Xvfb did not start"
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display-number")"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY QT_QUICK_BACKEND
  # A window manager as on a desktop: full screen is its job.
  openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 10 wm_running || fail "openbox did not start"
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# trayer's panel, and our window embedded in it: the tray icon.
tray_panel() { xdotool search --name '^panel$' 2>/dev/null | head -n 1; }
tray_icon_window() {
  local panel
  panel=$(tray_panel)
  [ -n "$panel" ] || return 1
  xwininfo -tree -id "$panel" 2>/dev/null | awk '/\("customer-display" "Customer Display"\)/ { print $1; exit }'
}
has_panel() { [ -n "$(tray_panel)" ]; }
has_icon() { [ -n "$(tray_icon_window)" ]; }
main_window() {
  local id
  for id in $(xdotool search --classname customer-display 2>/dev/null); do
    # The tray icon and the menu share the class; the window is the large one.
    [ "$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/ { print $2 }')" -ge 640 ] 2>/dev/null && { echo "$id"; return; }
  done
}
is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_unmapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsUnMapped'; }
fills_screen() { xwininfo -id "$1" 2>/dev/null | grep -q -- '-geometry 1600x900+0+0'; }
# Full screen, and no task bar button: the window manager's view of the window.
wm_states_right() {
  local states
  states=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)
  [[ $states == *_NET_WM_STATE_FULLSCREEN* && $states == *_NET_WM_STATE_SKIP_TASKBAR* ]]
}
thread_names() { cat /proc/"$1"/task/*/comm 2>/dev/null | tr '\n' ' '; }
# Qt names a thread after its class: the software renderer's is QSGSoftwareRenderThread.
render_threads() { cat /proc/"$1"/task/*/comm 2>/dev/null | grep -c '^QSGSoftwareRend' || true; }
frames_reported_after() {
  tail -n "+$(($1 + 1))" "$work/display.log" | grep -qE '^ui: [0-9.]+ s: [1-9][0-9]* frames'
}
log_has() { grep -qxF "$2" "$work/$1.log"; }

# The full-screen window covers the panel on this one screen, so the click goes to the icon's
# window directly.
click_icon() {
  local icon=$1 button=$2
  xdotool click --window "$icon" "$button"
}

case $case_name in
instances)
  export QT_QPA_PLATFORM=offscreen
  cart='{"orders":['
  for i in 1 2 3 4 5 6; do
    [ "$i" -gt 1 ] && cart+=','
    cart+="{\"id\":\"l$i\",\"count\":1,\"voidItem\":0,\"rateOfDiscount\":0,\"tempRate\":2.5,\"kitchenNote\":\"no ice\","
    cart+="\"menu\":{\"name\":\"Item $i\",\"sale_price\":2.5,\"cost\":1},"
    cart+="\"modifiers\":[{\"id\":7,\"quantity\":1,\"name\":\"Oat milk\",\"price\":0.5}]}"
  done
  cart+=']}'
  start_relay
  home=$work/home
  start_display first "$home"
  first=$display_pid
  wait_for 30 has_subscribers 1 || fail "the first display did not subscribe"

  start_display second "$home"
  end_status "$display_pid"
  [ "$status" -eq 0 ] || fail "the second start ended with $status"
  log_has second "Customer Display is already running: asked it to show its window" ||
    fail "the second start did not say why it left"
  kill -0 "$first" 2>/dev/null || fail "the first display ended"
  has_subscribers 1 || fail "the channel has $(subscribers) subscribers"
  say "ok: a second start asks the first and exits 0"

  for signal in TERM INT; do
    size=$([ "$signal" = TERM ] && echo 31 || echo 32)
    # A sale shown and cleared first: the list keeps the tiles it let go of for the next one,
    # and they must be gone before the application is.
    publish_and_settle "$cart"
    publish_and_settle '{"orders":[]}'
    publish_and_settle "{\"font\":{\"itemName\":$size}}"
    kill "-$signal" "$first"
    end_status "$first"
    [ "$status" -eq 0 ] || fail "SIG$signal ended the display with $status"
    [[ $(settings_of "$home") == *"\"itemName\":\"$size.0\""* ]] ||
      fail "the font override is not on disk after SIG$signal: $(settings_of "$home")"
    say "ok: SIG$signal exits 0 and keeps the font override"
    start_display "after-$signal" "$home"
    first=$display_pid
    wait_for 30 has_subscribers 1 || fail "the display did not come back after SIG$signal"
  done

  kill -KILL "$first"
  wait "$first" 2>/dev/null || true
  [ -e "$home/Documents/CustomerDisplay.lock" ] || fail "the killed display left no lock to test with"
  start_display after-kill "$home"
  wait_for 30 has_subscribers 1 || fail "a lock left by a killed display blocked the next start"
  say "ok: a killed display's lock is taken over"
  ;;

no-tray)
  start_x
  start_relay
  start_display display "$work/home"
  wait_for 30 has_subscribers 1 || fail "the display did not come up without a tray"
  publish_and_settle '{"font":{"itemName":33}}'
  sleep 5 # the tray is looked for again meanwhile, quietly
  lines=$(grep -c 'tray' "$work/display.log" || true)
  [ "$lines" -eq 1 ] || fail "expected one line about the tray, got $lines"
  window=$(main_window)
  [ -n "$window" ] && is_viewable "$window" || fail "the window is not shown"
  wait_for 5 fills_screen "$window" && wm_states_right "$window" ||
    fail "the window is not full screen off the task bar: $(xwininfo -id "$window" | grep geometry) $(xprop -id "$window" _NET_WM_STATE)"
  kill -TERM "$display_pid"
  end_status "$display_pid"
  [ "$status" -eq 0 ] || fail "SIGTERM ended the display with $status"
  [[ $(settings_of "$work/home") == *'"itemName":"33.0"'* ]] || fail "the display did not work without a tray"
  say "ok: without a tray the display works and says so once"
  ;;

tray)
  start_x
  trayer --edge top --align right --widthtype request --height 32 --SetDockType false \
    </dev/null >"$work/trayer.log" 2>&1 &
  pids+=($!)
  wait_for 10 has_panel || fail "trayer did not start"
  start_relay
  start_display display "$work/home"
  wait_for 30 has_subscribers 1 || fail "the display did not subscribe"
  wait_for 10 has_icon || fail "no icon in the tray"
  icon=$(tray_icon_window)
  window=$(main_window)
  [ -n "$window" ] && is_viewable "$window" || fail "the window is not shown"
  wait_for 5 fills_screen "$window" && wm_states_right "$window" ||
    fail "the window is not full screen off the task bar: $(xwininfo -id "$window" | grep geometry) $(xprop -id "$window" _NET_WM_STATE)"
  say "ok: the icon is in the tray and the window is shown full screen"

  # Right-click opens the menu; the third item hides the window.
  click_icon "$icon" 3
  wait_for 5 log_has display "eventName: right-click" || fail "no right-click event"
  xdotool key Down Down Down Return
  wait_for 5 is_unmapped "$window" || fail "Hide did not hide the window"
  # A click shows it again.
  click_icon "$icon" 1
  wait_for 5 log_has display "eventName: click" || fail "no click event"
  wait_for 5 is_viewable "$window" || fail "a click did not show the hidden window"
  wait_for 5 fills_screen "$window" && wm_states_right "$window" ||
    fail "the window came back out of full screen or onto the task bar: $(xprop -id "$window" _NET_WM_STATE)"
  say "ok: Hide hides, a click shows, each event is logged"

  publish_and_settle '{"font":{"itemName":34}}'
  click_icon "$icon" 3
  xdotool key Up Return # the last item: Exit
  end_status "$display_pid"
  [ "$status" -eq 0 ] || fail "Exit ended the display with $status"
  [[ $(settings_of "$work/home") == *'"itemName":"34.0"'* ]] ||
    fail "the font override sent before Exit is not on disk: $(settings_of "$work/home")"
  say "ok: Exit ends with 0 and keeps the font override"
  ;;

software)
  start_x
  export QT_QUICK_BACKEND=software CUSTOMER_DISPLAY_UI_REPORT=1
  start_relay
  start_display display "$work/home"
  wait_for 30 has_subscribers 1 || fail "the display did not come up with the software renderer"
  [ "$(render_threads "$display_pid")" -eq 1 ] || fail "no render thread: $(thread_names "$display_pid")"
  before=$(grep -c '^ui: ' "$work/display.log" || true)
  publish_and_settle '{"orders":[{"id":"l1","count":2,"voidItem":0,"rateOfDiscount":0,"menu":{"name":"Flat white","sale_price":3.5,"cost":1}}]}'
  publish_and_settle '{"font":{"itemName":34}}'
  # Each second the display reports the frames presented in it (the render thread's).
  wait_for 5 frames_reported_after "$before" || fail "no frames were presented after the cart"
  kill -TERM "$display_pid"
  end_status "$display_pid"
  [ "$status" -eq 0 ] || fail "SIGTERM ended the display with $status"
  [[ $(settings_of "$work/home") == *'"itemName":"34.0"'* ]] || fail "the font override is not on disk"
  if grep -E 'QPixmap|QBackingStore|QObject::|QThread' "$work/display.log"; then
    fail "Qt warned about threads"
  fi
  say "ok: the software renderer paints on a render thread of its own"

  QSG_RENDER_LOOP=basic start_display basic "$work/home"
  wait_for 30 has_subscribers 1 || fail "the display did not come up with the basic render loop"
  [ "$(render_threads "$display_pid")" -eq 0 ] || fail "a render thread despite QSG_RENDER_LOOP=basic"
  kill -TERM "$display_pid"
  end_status "$display_pid"
  [ "$status" -eq 0 ] || fail "SIGTERM ended the display with $status"
  say "ok: a render loop named in the environment is kept"
  ;;

package)
  (cd "$build" && cpack -G DEB -B "$work/package" --config CPackConfig.cmake) >"$work/cpack.log" 2>&1 ||
    fail "cpack failed"
  debs=("$work"/package/customer-display_*.deb)
  [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, found: ${debs[*]}"
  deb=${debs[0]}
  dpkg-deb -x "$deb" "$work/root"
  files=$(cd "$work/root" && find . -type f -o -type l | sort)
  expected=$(printf '%s\n' ./etc/xdg/autostart/customer-display.desktop ./usr/bin/customer-display \
    ./usr/share/applications/customer-display.desktop \
    ./usr/share/icons/hicolor/256x256/apps/customer-display.png)
  [ "$files" = "$expected" ] || fail "the package holds:"$'\n'"$files"
  [ -x "$work/root/usr/bin/customer-display" ] || fail "the program is not executable"
  for entry in usr/share/applications/customer-display.desktop etc/xdg/autostart/customer-display.desktop; do
    grep -qx 'Exec=customer-display' "$work/root/$entry" && grep -qx 'Type=Application' "$work/root/$entry" &&
      grep -qx 'Icon=customer-display' "$work/root/$entry" || fail "$entry does not start the display"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  # Computed from the program's libraries, and the QML modules it loads at run time.
  for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6websockets6 libqt6qml6 \
    libqt6quick6 qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window \
    qml6-module-qtqml-workerscript; do
    [[ ", $depends," =~ [,\ ]$package[\ ,] ]] || fail "Depends lacks $package: $depends"
  done
  say "ok: the package holds the program, its entries and icon, and names its dependencies"

  export QT_QPA_PLATFORM=offscreen
  display_bin=$work/root/usr/bin/customer-display
  start_relay
  start_display packaged "$work/home"
  wait_for 30 has_subscribers 1 || fail "the packaged program did not come up"
  kill -TERM "$display_pid"
  end_status "$display_pid"
  [ "$status" -eq 0 ] || fail "the packaged program ended with $status"
  say "ok: the packaged program comes up on its channel"
  ;;

*)
  fail "unknown case $case_name"
  ;;
esac
