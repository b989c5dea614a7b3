# Sourced by the scripts that start the client on a screen: finds the client's window by its
# process and takes a screenshot once the landing page has painted, Chinese text included.
# shellcheck shell=bash

# client_window PID: prints the id of the visible window of process PID, waiting up to 20 s;
# fails when the process ends first or no window appears.
client_window() {
  local pid=$1 window
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && { echo "$window"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# page_text PNG: the text that OCR reads in the picture (simplified Chinese).
page_text() {
  tesseract "$1" - -l chi_sim --psm 3 2>/dev/null | tr -d ' \n'
}

# shoot_landing_page WINDOW PNG: saves the window to PNG once the landing page shows its texts
# (the banner speaks of 网络, the network); fails after about 40 s, leaving the last picture, when
# the page never painted or its text did not render (no CJK font: every glyph an empty box).
shoot_landing_page() {
  local window=$1 shot=$2 colours
  for _ in $(seq 1 60); do
    if import -window "$window" "$shot" 2>/dev/null; then
      colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
      if [ "$colours" -gt 200 ] && page_text "$shot" | grep -q '网络'; then
        return 0
      fi
    fi
    sleep 0.5
  done
  return 1
}
