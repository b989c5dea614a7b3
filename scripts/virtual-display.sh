# Sourced by the scripts that need a display: starts a private Xvfb screen with a window manager
# and a session bus of its own (as a desktop session has) when none is available, and stops them
# on exit. Sets DISPLAY and DBUS_SESSION_BUS_ADDRESS.
# shellcheck shell=bash

start_virtual_display() {
  local fd_file bus_file
  fd_file=$(mktemp)
  bus_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  VIRTUAL_XVFB_PID=$!
  trap stop_virtual_display EXIT
  local waited=0
  until [ -s "$fd_file" ]; do
    sleep 0.1
    waited=$((waited + 1))
    if [ $waited -gt 100 ]; then echo "Xvfb did not start" >&2; return 1; fi
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"

  dbus-daemon --session --nofork --print-address=3 3>"$bus_file" >/dev/null 2>&1 &
  VIRTUAL_BUS_PID=$!
  waited=0
  until [ -s "$bus_file" ]; do
    sleep 0.1
    waited=$((waited + 1))
    if [ $waited -gt 100 ]; then echo "the session bus did not start" >&2; return 1; fi
  done
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus_file")
  export DBUS_SESSION_BUS_ADDRESS
  rm -f "$bus_file"

  openbox >/dev/null 2>&1 &
  VIRTUAL_WM_PID=$!
}

stop_virtual_display() {
  [ -n "${VIRTUAL_WM_PID:-}" ] && kill "$VIRTUAL_WM_PID" 2>/dev/null
  [ -n "${VIRTUAL_BUS_PID:-}" ] && kill "$VIRTUAL_BUS_PID" 2>/dev/null
  [ -n "${VIRTUAL_XVFB_PID:-}" ] && kill "$VIRTUAL_XVFB_PID" 2>/dev/null
  return 0
}
