#!/usr/bin/env bash
# Builds the client and runs it. Without a display it runs in a private virtual screen, saves a
# screenshot of the main window once the landing page has painted, and ends the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
client=build/release/yaofan-community

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$client"
fi

# shellcheck source=scripts/virtual-display.sh
. scripts/virtual-display.sh
start_virtual_display
echo "no display: running the client on the virtual screen $DISPLAY"

"$client" &
client_pid=$!
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name '^曜帆社区$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  if ! kill -0 "$client_pid" 2>/dev/null; then
    # Ending without a window of its own: it handed over to the instance already running for
    # this user (status 0) or failed to start (status 101, with the reason on stderr).
    wait "$client_pid" && status=0 || status=$?
    echo "the client ended with status $status before showing a window" >&2
    [ "$status" -eq 0 ] && echo "(an instance is already running for this user; it was brought forward)" >&2
    exit "$status"
  fi
  sleep 0.2
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; kill "$client_pid"; exit 1; }

# The landing page has painted once the window shows far more than a blank background's colours.
shot=build/release/client-window.png
for _ in $(seq 1 100); do
  import -window "$window" "$shot" 2>/dev/null || true
  colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
  [ "$colours" -gt 200 ] && break
  sleep 0.3
done
echo "screenshot of the main window: $PWD/$shot"

wmctrl -ic "$window"  # closed like a user would; the client then exits by itself
wait "$client_pid" && status=0 || status=$?
echo "client exited with status $status"
exit "$status"
