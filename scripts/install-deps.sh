#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the client.
# Usage: scripts/install-deps.sh [build|run|windows|test]   (default: test, which is everything)
set -euo pipefail

want=${1:-test}

build_pkgs=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libbrotli-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
)
# The page's texts need a CJK font; the virtual screen gets a session bus; the screenshot is read
# back with OCR to tell a painted page from one of empty boxes; web pages run in a sandbox of
# bubblewrap with a filtered bus.
run_pkgs=(
  bubblewrap xdg-dbus-proxy
  xvfb openbox x11-utils xdotool wmctrl imagemagick dbus-daemon fonts-noto-cjk
  tesseract-ocr tesseract-ocr-chi-sim
)
# The end-to-end tests run the client under X11 and under headless Wayland compositors: sway (with
# grim for screenshots), which decorates windows itself, and weston, which leaves that to them.
test_pkgs=(
  trayer dbus-x11 x11-apps python3 python3-pytest clang-format chromium openssl
  lintian appstream desktop-file-utils python3-dbus python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 devscripts
  python3-xlib sway grim weston
)
# The Windows build: MinGW-w64 cross compiler, resource tools, Wine for its tests, and dpkg-dev
# to unpack Debian's Brotli source, which the cross build compiles for the target.
windows_pkgs=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools icoutils dpkg-dev
)
windows_test_pkgs=(wine wine64)
# A machine may already carry Node.js from elsewhere (with its own npm); Debian's would clash.
# Debian's Node.js only runs npm here: the browser tests bring the Node.js 20 they need.
command -v npm >/dev/null || test_pkgs+=(nodejs npm)

case "$want" in
  build) pkgs=("${build_pkgs[@]}") ;;
  run) pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}") ;;
  windows) pkgs=("${build_pkgs[@]}" "${windows_pkgs[@]}") ;;
  test) pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}" "${test_pkgs[@]}" "${windows_pkgs[@]}"
              "${windows_test_pkgs[@]}") ;;
  *) echo "usage: $0 [build|run|windows|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
case "$want" in windows | test) need_brotli_source=1 ;; *) need_brotli_source=0 ;; esac
brotli_source_present() { compgen -G "/usr/src/brotli-*/c/dec/decode.c" >/dev/null; }
[ ${#missing[@]} -eq 0 ] && { [ $need_brotli_source -eq 0 ] || brotli_source_present; } && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# Debian's Brotli source, unpacked into /usr/src like the googletest source of libgtest-dev.
if [ $need_brotli_source -eq 1 ] && ! brotli_source_present; then
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "enabling Debian source packages for the Brotli source"
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  (cd /usr/src && "${sudo_cmd[@]}" apt-get source -qq brotli)
  brotli_source_present || { echo "the Brotli source did not unpack into /usr/src" >&2; exit 1; }
fi
