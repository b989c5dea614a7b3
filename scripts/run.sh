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
# shellcheck source=scripts/landing-page-shot.sh
. scripts/landing-page-shot.sh
start_virtual_display
echo "no display: running the client on the virtual screen $DISPLAY"

"$client" &
client_pid=$!
if ! window=$(client_window "$client_pid"); then
  if ! kill -0 "$client_pid" 2>/dev/null; then
    # Ending without a window of its own: it handed over to the instance already running for
    # this user (status 0) or failed to start (status 101, with the reason on stderr).
    wait "$client_pid" && status=0 || status=$?
    echo "the client ended with status $status before showing a window" >&2
    [ "$status" -eq 0 ] && echo "(an instance is already running for this user; it was brought forward)" >&2
    exit "$status"
  fi
  echo "the main window did not appear" >&2
  kill "$client_pid"
  exit 1
fi

shot=build/release/client-window.png
painted=0
shoot_landing_page "$window" "$shot" && painted=1
if [ "$painted" -eq 1 ]; then
  echo "screenshot of the main window: $PWD/$shot"
else
  echo "the landing page did not paint its text (last picture: $PWD/$shot)" >&2
fi

wmctrl -ic "$window"  # closed like a user would; the client then exits by itself
wait "$client_pid" && status=0 || status=$?
echo "client exited with status $status"
[ "$painted" -eq 1 ] || exit 1
exit "$status"
