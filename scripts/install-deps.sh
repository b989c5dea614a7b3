#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the client.
# Usage: scripts/install-deps.sh [build|run|test]   (default: test, which is everything)
set -euo pipefail

want=${1:-test}

build_pkgs=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libbrotli-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
)
# The page's texts need a CJK font; the virtual screen gets a session bus; the screenshot is read
# back with OCR to tell a painted page from one of empty boxes.
run_pkgs=(
  xvfb openbox x11-utils xdotool wmctrl imagemagick dbus-daemon fonts-noto-cjk
  tesseract-ocr tesseract-ocr-chi-sim
)
test_pkgs=(
  trayer dbus-x11 x11-apps python3 python3-pytest clang-format chromium openssl
  lintian appstream desktop-file-utils python3-dbus python3-gi gir1.2-glib-2.0
)
# A machine may already carry Node.js from elsewhere (with its own npm); Debian's would clash.
# Debian's Node.js only runs npm here: the browser tests bring the Node.js 20 they need.
command -v npm >/dev/null || test_pkgs+=(nodejs npm)

case "$want" in
  build) pkgs=("${build_pkgs[@]}") ;;
  run) pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}") ;;
  test) pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 [build|run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
