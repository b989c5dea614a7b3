#!/usr/bin/env bash
# The Debian package of a build, as a user gets it: built with CPack, checked by the desktop-file
# and AppStream validators and by lintian, installed with apt-get, started from /usr/bin on a
# virtual screen until the landing page shows its Chinese text, then removed without a trace.
# Usage: test_deb.sh BUILD_DIR     (as root; exits 77, "skipped", otherwise)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi
for tool in cpack desktop-file-validate appstreamcli lintian Xvfb openbox dbus-daemon xdotool \
  import tesseract; do
  command -v "$tool" >/dev/null || { echo "$tool not found: run scripts/install-deps.sh test" >&2; exit 1; }
done

work=$(mktemp -d /tmp/yf-package-XXXXXX)
package_name=""
cleanup() {
  [ -n "${client_pid:-}" ] && kill "$client_pid" 2>/dev/null
  [ -n "$package_name" ] && dpkg -s "$package_name" >/dev/null 2>&1 &&
    apt-get -o DPkg::Lock::Timeout=1200 remove --purge -y -qq "$package_name" >/dev/null
  stop_virtual_display
  rm -rf "$work"
}
# shellcheck source=scripts/virtual-display.sh
. "$root/scripts/virtual-display.sh"
# shellcheck source=scripts/landing-page-shot.sh
. "$root/scripts/landing-page-shot.sh"
trap cleanup EXIT

echo "== building the package"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
package_name=$(dpkg-deb -f "$deb" Package)
dpkg-deb -f "$deb" Depends | grep -q 'fonts-noto-cjk' || { echo "no CJK font among the dependencies"; exit 1; }
for tool in bubblewrap xdg-dbus-proxy; do
  dpkg-deb -f "$deb" Depends | grep -q "$tool" || { echo "$tool, the web pages' sandbox, is no dependency"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'libwebkit2gtk-4.1-0' ||
  { echo "library dependencies were not computed from the binary"; exit 1; }

[ "$(dpkg-deb -f "$deb" Recommends)" = "gstreamer1.0-libav, gstreamer1.0-plugins-bad" ] ||
  { echo "the media plug-ins are not recommended: $(dpkg-deb -f "$deb" Recommends)"; exit 1; }
[ "$(dpkg-deb -f "$deb" Suggests)" = "gnome-shell-extension-appindicator" ] ||
  { echo "the notification-area extension is not suggested: $(dpkg-deb -f "$deb" Suggests)"; exit 1; }

echo "== validating"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/com.yaofan.community.desktop"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/com.yaofan.community.metainfo.xml"
entry="$work/tree/usr/share/applications/com.yaofan.community.desktop"
grep -Eq '^Keywords=(.*;)?社区;' "$entry" || { echo "searching 社区 does not find the entry"; exit 1; }
metainfo="$work/tree/usr/share/metainfo/com.yaofan.community.metainfo.xml"
for field in '<project_license>LicenseRef-proprietary</project_license>' \
  '<metadata_license>CC0-1.0</metadata_license>' '<developer_name>曜帆社区</developer_name>' \
  '<developer id="com.yaofan">'; do
  grep -qF "$field" "$metainfo" || { echo "the AppStream record lacks $field"; exit 1; }
done
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "lintian reports errors"; exit 1; }
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -s "$work/tree/usr/share/icons/hicolor/$size/apps/com.yaofan.community.png" ] ||
    { echo "no $size icon"; exit 1; }
done
[ -s "$work/tree/usr/share/icons/hicolor/scalable/apps/com.yaofan.community.svg" ] ||
  { echo "no scalable icon"; exit 1; }

echo "== installing $package_name"
dpkg -s "$package_name" >/dev/null 2>&1 && { echo "$package_name is installed already; not touching it"; package_name=""; exit 1; }
apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
installed_files=$(dpkg -L "$package_name")
[ -x /usr/bin/yaofan-community ] || { echo "no /usr/bin/yaofan-community"; exit 1; }

echo "== starting the installed client"
start_virtual_display
mkdir -m 0700 "$work/run"
mkdir -p "$work/home/.ssh"
echo "-----BEGIN OPENSSH PRIVATE KEY-----" >"$work/home/.ssh/id_rsa"
(
  cd "$work/home"
  exec env -u LANG -u LC_ALL -u XDG_ACTIVATION_TOKEN -u DESKTOP_STARTUP_ID \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" ASAN_OPTIONS=detect_leaks=0 \
    /usr/bin/yaofan-community
) >"$work/client.log" 2>&1 &
client_pid=$!
window=$(client_window "$client_pid") || { echo "no window"; cat "$work/client.log"; exit 1; }
shoot_landing_page "$window" "$work/window.png" ||
  { echo "the landing page did not show its text"; page_text "$work/window.png"; exit 1; }
[ -n "${YF_PACKAGE_SCREENSHOT:-}" ] && cp "$work/window.png" "$YF_PACKAGE_SCREENSHOT"
# The page's web process runs in the sandbox: a mount namespace of its own without the user's files.
sandboxed=0
for pid in $(pgrep -x WebKitWebProces); do
  ancestor=$pid
  while [ "$ancestor" -gt 1 ] && [ "$ancestor" != "$client_pid" ]; do
    ancestor=$(awk '{print $4}' "/proc/$ancestor/stat" 2>/dev/null || echo 1)
  done
  [ "$ancestor" = "$client_pid" ] || continue
  [ "$(readlink "/proc/$pid/ns/mnt")" != "$(readlink /proc/self/ns/mnt)" ] &&
    [ ! -e "/proc/$pid/root$work/home/.ssh/id_rsa" ] || { echo "web process $pid sees the user's files"; exit 1; }
  sandboxed=$((sandboxed + 1))
done
[ "$sandboxed" -gt 0 ] || { echo "no web process of the client found"; exit 1; }
wmctrl -ic "$window"
wait "$client_pid" && status=0 || status=$?
client_pid=""
[ "$status" -eq 0 ] || { echo "the client ended with $status"; cat "$work/client.log"; exit 1; }

echo "== removing $package_name"
apt-get -o DPkg::Lock::Timeout=1200 remove --purge -y -qq "$package_name" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
left=""
while IFS= read -r path; do
  [ -f "$path" ] && left+="$path "
done <<<"$installed_files"
package_name=""
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
echo "package installed, ran and was removed cleanly"
