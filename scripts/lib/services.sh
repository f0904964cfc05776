# Services for tests: an X display with a window manager, a system tray on a display of its
# own, a D-Bus session with the accessibility bus and the keyring, and a PulseAudio server with
# a null sink and a capture source fed by it. Sourced by scripts/test; each start_* function
# starts one service in a process group of its own, exports what clients need, and records the
# group's process id so that stop_services ends exactly what was started here.

RAVLO_SERVICE_PIDS=()
RAVLO_SERVICE_DIR=""

# Makes the folder for the services' sockets and logs; sets RAVLO_SERVICE_DIR (call it
# directly, not in a subshell). The services' runtime folder lies in it too: without one of its
# own, the accessibility bus of every run on the machine shares one socket in the home folder,
# which the first run to stop deletes under the others.
ensure_service_dir() {
  if [ -z "$RAVLO_SERVICE_DIR" ]; then
    RAVLO_SERVICE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ravlo-test.XXXXXX")
    mkdir -m 0700 "$RAVLO_SERVICE_DIR/runtime"
    export XDG_RUNTIME_DIR="$RAVLO_SERVICE_DIR/runtime"
  fi
}

# Every test writes only into a temporary folder: HOME and the XDG folders of the user's files
# point into the service folder while the tests run, which RAVLO_TEST_HOME names for the tests'
# own check (platform/testing/TestHome.h). Call it before the services start, so that they keep
# their files there too; stop_services gives the variables their values back. The compiler cache
# stays where it was (CCACHE_DIR), for the tests that build a configuration of their own.
RAVLO_SAVED_HOME=()
RAVLO_HOME_MOVED=""
start_test_home() {
  local name
  [ -n "$RAVLO_HOME_MOVED" ] && return
  if [ -z "${CCACHE_DIR:-}" ] && command -v ccache >/dev/null; then
    export CCACHE_DIR
    CCACHE_DIR=$(ccache -k cache_dir)
  fi
  ensure_service_dir
  RAVLO_SAVED_HOME=()
  for name in HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME; do
    if [ -n "${!name+set}" ]; then
      RAVLO_SAVED_HOME+=("$name=${!name}")
    fi
  done
  export RAVLO_TEST_HOME=$RAVLO_SERVICE_DIR HOME=$RAVLO_SERVICE_DIR/home
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache \
    XDG_STATE_HOME=$HOME/.local/state
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  RAVLO_HOME_MOVED=1
}

stop_test_home() {
  local saved
  [ -n "$RAVLO_HOME_MOVED" ] || return 0
  unset RAVLO_TEST_HOME HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME
  for saved in "${RAVLO_SAVED_HOME[@]}"; do
    export "$saved"
  done
  RAVLO_SAVED_HOME=()
  RAVLO_HOME_MOVED=""
}

# bus_name_owned NAME: whether NAME has an owner on the session bus, asked without starting
# anything by D-Bus activation (which would start a second, unprepared copy of the service).
bus_name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# wait_for SECONDS DESCRIPTION COMMAND...: retries COMMAND every 0.1 s. The bounds are generous:
# on a machine busy with other work a service may take a good while to come up.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local tries=$((seconds * 10))
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      printf 'test: %s did not start within %s s\n' "$what" "$seconds" >&2
      return 1
    fi
    sleep 0.1
  done
}

# show_log LOG: the service's output, for a start that failed (the service folder goes when the
# run ends).
show_log() {
  sed 's/^/test:   | /' "$1" >&2 || true
}

# run_service NAME LOG COMMAND...: starts COMMAND in its own session and process group.
run_service() {
  local name=$1 log=$2
  shift 2
  setsid "$@" >"$log" 2>&1 </dev/null &
  RAVLO_SERVICE_PIDS+=("$!")
  printf 'test: started %s (pid %s)\n' "$name" "$!"
}

# start_xvfb NAME: starts an X server and waits until it answers; sets RAVLO_XVFB_DISPLAY to
# its display (":N"), and keeps its files in the service folder as NAME.display and NAME.log.
start_xvfb() {
  local name=$1 dir n
  ensure_service_dir
  dir=$RAVLO_SERVICE_DIR
  # Xvfb picks a free display itself and writes its number to fd 3, so that two runs on one
  # machine never race for the same display. It must not reset when its last client leaves:
  # the probe below is its first client, and a client that connects while the server resets
  # (the window manager, a moment later) is refused.
  : >"$dir/$name.display"
  setsid Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp \
    3>"$dir/$name.display" >"$dir/$name.log" 2>&1 </dev/null &
  RAVLO_SERVICE_PIDS+=("$!")
  wait_for 60 "Xvfb" test -s "$dir/$name.display"
  n=$(head -n1 "$dir/$name.display")
  printf 'test: started Xvfb on :%s (pid %s)\n' "$n" "${RAVLO_SERVICE_PIDS[-1]}"
  wait_for 120 "Xvfb on :$n" xdpyinfo -display ":$n"
  RAVLO_XVFB_DISPLAY=":$n"
}

start_x11() {
  start_xvfb xvfb
  export DISPLAY=$RAVLO_XVFB_DISPLAY
  run_service openbox "$RAVLO_SERVICE_DIR/openbox.log" openbox --sm-disable
  wait_for 120 "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { show_log "$RAVLO_SERVICE_DIR/openbox.log"; return 1; }
}

# selection_owned DISPLAY SELECTION: whether the X selection SELECTION has an owner on DISPLAY
# (asked through libX11 with Debian's Python; no X tool asks it).
selection_owned() {
  DISPLAY=$1 /usr/bin/python3 - "$2" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
if not display:
    sys.exit(2)
owner = x.XGetSelectionOwner(display, x.XInternAtom(display, sys.argv[1].encode(), 0))
x.XCloseDisplay(display)
sys.exit(0 if owner else 1)
PY
}

# The system tray for the tests labelled needs-tray: trayer (an XEmbed tray) under openbox, on
# a display of its own, so that the shared display of start_x11 stays a desktop without a tray
# and with its whole screen (trayer reserves a strip of it). Exports RAVLO_TRAY_DISPLAY, which
# ctest gives those tests as DISPLAY (cmake/RavloTesting.cmake). It starts the session bus too:
# Qt's tray icon asks the bus for a StatusNotifierItem watcher first, and finds none there.
start_tray() {
  local display
  start_dbus
  start_xvfb tray-xvfb
  display=$RAVLO_XVFB_DISPLAY
  run_service "openbox on $display" "$RAVLO_SERVICE_DIR/tray-openbox.log" \
    env DISPLAY="$display" openbox --sm-disable
  wait_for 120 "openbox on $display" env DISPLAY="$display" \
    sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { show_log "$RAVLO_SERVICE_DIR/tray-openbox.log"; return 1; }
  run_service trayer "$RAVLO_SERVICE_DIR/trayer.log" env DISPLAY="$display" \
    trayer --edge top --align right --widthtype request --height 24
  # The tray is there once it owns the tray selection of the display's screen 0.
  wait_for 120 "the tray on $display" selection_owned "$display" _NET_SYSTEM_TRAY_S0
  export RAVLO_TRAY_DISPLAY=$display
}

start_dbus() {
  local dir
  ensure_service_dir
  dir=$RAVLO_SERVICE_DIR
  [ -n "${RAVLO_DBUS_STARTED:-}" ] && return
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
    3>"$dir/dbus.address" 4>"$dir/dbus.pid"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/dbus.address")
  RAVLO_SERVICE_PIDS+=("$(head -n1 "$dir/dbus.pid")")
  RAVLO_DBUS_STARTED=1
  printf 'test: started the D-Bus session bus (pid %s)\n' "${RAVLO_SERVICE_PIDS[-1]}"
}

start_atspi() {
  local dir
  ensure_service_dir
  dir=$RAVLO_SERVICE_DIR
  start_dbus
  run_service at-spi-bus-launcher "$dir/atspi.log" /usr/libexec/at-spi-bus-launcher --launch-immediately
  wait_for 60 "the accessibility bus" bus_name_owned org.a11y.Bus
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

start_keyring() {
  local dir
  ensure_service_dir
  dir=$RAVLO_SERVICE_DIR
  start_dbus
  mkdir -p "$dir/keyring-home"
  setsid sh -c 'printf testpw | HOME="$1" exec gnome-keyring-daemon --foreground --unlock --components=secrets' \
    keyring "$dir/keyring-home" >"$dir/keyring.log" 2>&1 </dev/null &
  RAVLO_SERVICE_PIDS+=("$!")
  printf 'test: started gnome-keyring-daemon (pid %s)\n' "$!"
  wait_for 60 "the keyring" bus_name_owned org.freedesktop.secrets
}

start_pulse() {
  local dir
  ensure_service_dir
  dir=$RAVLO_SERVICE_DIR
  mkdir -p "$dir/pulse"
  export PULSE_RUNTIME_PATH="$dir/pulse" PULSE_STATE_PATH="$dir/pulse" PULSE_COOKIE="$dir/pulse/cookie"
  run_service pulseaudio "$dir/pulse.log" pulseaudio --daemonize=no -n --exit-idle-time=-1 \
    --use-pid-file=no --disallow-exit \
    --load="module-native-protocol-unix socket=$dir/pulse/native auth-anonymous=1" \
    --load="module-null-sink sink_name=vsink" \
    --load="module-remap-source master=vsink.monitor source_name=vmic"
  export PULSE_SERVER="unix:$dir/pulse/native"
  wait_for 60 "PulseAudio" pactl info
  pactl set-default-sink vsink
  pactl set-default-source vmic
  # Tests play into this sink and record from this source.
  export RAVLO_TEST_SINK=vsink RAVLO_TEST_SOURCE=vmic
}

stop_services() {
  local pid i
  for ((i = ${#RAVLO_SERVICE_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${RAVLO_SERVICE_PIDS[$i]}
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${RAVLO_SERVICE_PIDS[@]}"; do
    for _ in $(seq 20); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
  done
  RAVLO_SERVICE_PIDS=()
  stop_test_home
  if [ -n "$RAVLO_SERVICE_DIR" ]; then
    rm -rf "$RAVLO_SERVICE_DIR"
  fi
  # Forget what was started, so that a later run of tests starts its services afresh.
  RAVLO_SERVICE_DIR=""
  unset RAVLO_DBUS_STARTED RAVLO_TRAY_DISPLAY
}
