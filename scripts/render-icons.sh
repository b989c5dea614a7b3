#!/usr/bin/env bash
# Renders the 曜帆 icon set from the vector sources in shell/icons/ and checks the result.
#
# Sources:
#   shell/icons/logo.svg        full mark, used for 32 px and up
#   shell/icons/logo-small.svg  pixel-snapped simplified mark, used for 16 and 24 px
#
# Writes (all 8-bit RGBA PNG, no timestamp chunks, so reruns give identical bytes):
#   shell/icons/png/{16,24,32,48,64,256}.png
#   shell/icons/32x32.png  shell/icons/128x128.png  shell/icons/128x128@2x.png (256x256)
#   shell/icons/icon.ico   six PNG-compressed 32-bit images: 16, 24, 32, 48, 64, 256, in that order
#   shell/icons/icon.icns  16, 32, 48, 128, 256, 512 px
#
# Needs these Debian 12 packages; missing ones are installed with apt-get
# (as root, or through sudo when run as another user):
#   librsvg2-bin  rsvg-convert: SVG -> PNG
#   imagemagick   convert/identify: PNG normalising and the final checks
#   icnsutils     png2icns (writes icon.icns) and icns2png (lists it for the check)
# The .ico is assembled by this script itself (printf + cat), so every entry is
# guaranteed to be a PNG in the order above.
#
# Usage: scripts/render-icons.sh        (from anywhere; exits non-zero on any problem)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
icons="$root/shell/icons"
png_sizes=(16 24 32 48 64 256)
icns_sizes=(16 32 48 128 256 512)

die() { echo "render-icons: $*" >&2; exit 1; }

# --- dependencies -----------------------------------------------------------
missing=()
command -v rsvg-convert >/dev/null || missing+=(librsvg2-bin)
# identify rather than convert: a wrapper named convert may exist without ImageMagick.
command -v identify >/dev/null || missing+=(imagemagick)
command -v png2icns >/dev/null && command -v icns2png >/dev/null || missing+=(icnsutils)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "need root or sudo to install: ${missing[*]}"
    sudo_cmd=(sudo)
  fi
  echo "render-icons: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ -f "$icons/logo.svg" ] || die "missing $icons/logo.svg"
[ -f "$icons/logo-small.svg" ] || die "missing $icons/logo-small.svg"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# render SIZE OUT: SVG -> 8-bit RGBA PNG without date/time chunks or metadata.
render() {
  local size=$1 out=$2 src="$icons/logo.svg"
  [ "$size" -le 24 ] && src="$icons/logo-small.svg"
  rsvg-convert --width "$size" --height "$size" --format png "$src" -o "$tmp/raw.png"
  convert "$tmp/raw.png" -strip \
    -define png:exclude-chunks=date,time,tIME,tEXt,zTXt,iTXt \
    -define png:bit-depth=8 -define png:color-type=6 \
    "PNG32:$out"
}

# --- PNGs ------------------------------------------------------------------
mkdir -p "$icons/png"
for s in "${png_sizes[@]}"; do
  render "$s" "$icons/png/$s.png"
done
cp "$icons/png/32.png" "$icons/32x32.png"
render 128 "$icons/128x128.png"
cp "$icons/png/256.png" "$icons/128x128@2x.png"

# --- .icns -----------------------------------------------------------------
icns_in=()
for s in "${icns_sizes[@]}"; do
  if [ -f "$icons/png/$s.png" ]; then
    icns_in+=("$icons/png/$s.png")
  else
    render "$s" "$tmp/icns-$s.png"
    icns_in+=("$tmp/icns-$s.png")
  fi
done
rm -f "$icons/icon.icns"
png2icns "$icons/icon.icns" "${icns_in[@]}" >"$tmp/png2icns.log" 2>&1 ||
  { cat "$tmp/png2icns.log" >&2; die "png2icns failed"; }

# --- .ico ------------------------------------------------------------------
# ICONDIR (6 bytes) + one 16-byte ICONDIRENTRY per image, then the PNG streams.
le16() { printf "%b" "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
{
  le16 0; le16 1; le16 ${#png_sizes[@]}
  offset=$((6 + 16 * ${#png_sizes[@]}))
  for s in "${png_sizes[@]}"; do
    len=$(stat -c %s "$icons/png/$s.png")
    dim=$((s == 256 ? 0 : s)) # 0 means 256 in ICO headers
    printf "%b" "\\x$(printf %02x $dim)\\x$(printf %02x $dim)\\x00\\x00" # w, h, palette, reserved
    le16 1; le16 32; le32 "$len"; le32 "$offset"                 # planes, bpp, size, offset
    offset=$((offset + len))
  done
  for s in "${png_sizes[@]}"; do cat "$icons/png/$s.png"; done
} >"$icons/icon.ico"

# --- verification ----------------------------------------------------------
fail=0
bad() { echo "render-icons: FAIL: $*" >&2; fail=1; }

# check_png FILE SIZE: PNG signature, IHDR size, bit depth 8, colour type 6 (RGBA),
# no tIME chunk, and ImageMagick agrees on format and geometry.
check_png() {
  local f=$1 s=$2 sig hdr
  [ -s "$f" ] || { bad "$f missing or empty"; return; }
  sig=$(od -An -tx1 -N8 "$f" | tr -d ' \n')
  [ "$sig" = 89504e470d0a1a0a ] || { bad "$f is not a PNG"; return; }
  # IHDR payload starts at byte 16: width(4) height(4) depth(1) colour type(1)
  hdr=$(od -An -tu1 -j16 -N10 "$f" | tr -s ' ' | sed 's/^ //')
  read -r w0 w1 w2 w3 h0 h1 h2 h3 depth ctype <<<"$hdr"
  local w=$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3)) h=$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))
  [ "$w" -eq "$s" ] && [ "$h" -eq "$s" ] || bad "$f is ${w}x${h}, want ${s}x${s}"
  [ "$depth" -eq 8 ] || bad "$f bit depth $depth, want 8"
  [ "$ctype" -eq 6 ] || bad "$f colour type $ctype, want 6 (RGBA)"
  grep -q tIME "$f" && bad "$f has a tIME chunk"
  local id
  id=$(identify -format '%m %wx%h %z' "$f" 2>&1) || { bad "identify failed on $f: $id"; return; }
  [ "$id" = "PNG ${s}x${s} 8" ] || bad "$f: identify says '$id', want 'PNG ${s}x${s} 8'"
  # Not blank: the rounded square leaves (near-)transparent corners and an opaque centre.
  local a
  a=$(convert "$f" -alpha extract -format "%[fx:p{0,0}<0.1 && p{w/2,h/2}>0.99]" info:)
  [ "$a" = 1 ] || bad "$f: corner not transparent or centre not opaque"
}

for s in "${png_sizes[@]}"; do check_png "$icons/png/$s.png" "$s"; done
check_png "$icons/32x32.png" 32
check_png "$icons/128x128.png" 128
check_png "$icons/128x128@2x.png" 256

# .ico: header, entry table, each entry an embedded PNG of the right size, in order.
ico="$icons/icon.ico"
if [ -s "$ico" ]; then
  read -r r0 r1 t0 t1 c0 c1 < <(od -An -tu1 -N6 "$ico")
  [ $((r0 | r1)) -eq 0 ] && [ $((t0 | t1 << 8)) -eq 1 ] || bad "$ico: bad ICONDIR header"
  [ $((c0 | c1 << 8)) -eq ${#png_sizes[@]} ] || bad "$ico: $((c0 | c1 << 8)) images, want ${#png_sizes[@]}"
  i=0
  for s in "${png_sizes[@]}"; do
    read -r ew eh _ _ p0 p1 b0 b1 l0 l1 l2 l3 o0 o1 o2 o3 < <(od -An -tu1 -j$((6 + 16 * i)) -N16 "$ico")
    want=$((s == 256 ? 0 : s))
    [ "$ew" -eq "$want" ] && [ "$eh" -eq "$want" ] || bad "$ico entry $i: ${ew}x${eh}, want $s"
    [ $((p0 | p1 << 8)) -eq 1 ] && [ $((b0 | b1 << 8)) -eq 32 ] || bad "$ico entry $i: not 1 plane / 32 bpp"
    len=$((l0 | l1 << 8 | l2 << 16 | l3 << 24)); off=$((o0 | o1 << 8 | o2 << 16 | o3 << 24))
    tail -c +$((off + 1)) "$ico" | head -c "$len" >"$tmp/ico-$i.png"
    cmp -s "$tmp/ico-$i.png" "$icons/png/$s.png" || bad "$ico entry $i is not png/$s.png"
    i=$((i + 1))
  done
  got=$(identify -format '%wx%h,' "$ico" 2>&1) || bad "identify cannot read $ico: $got"
  want_list=""
  for s in "${png_sizes[@]}"; do want_list+="${s}x${s},"; done
  [ "$got" = "$want_list" ] || bad "$ico: identify sees '$got', want '$want_list'"
else
  bad "$ico missing or empty"
fi

# .icns: magic, declared length, and every size listed by icns2png.
icns="$icons/icon.icns"
if [ -s "$icns" ]; then
  [ "$(head -c 4 "$icns")" = icns ] || bad "$icns: no 'icns' magic"
  read -r n0 n1 n2 n3 < <(od -An -tu1 -j4 -N4 "$icns")
  [ $((n0 << 24 | n1 << 16 | n2 << 8 | n3)) -eq "$(stat -c %s "$icns")" ] || bad "$icns: header length mismatch"
  listing=$(icns2png -l "$icns" 2>&1) || bad "icns2png cannot list $icns"
  for s in "${icns_sizes[@]}"; do
    grep -Eq "${s}x${s}\b" <<<"$listing" || bad "$icns has no ${s}x${s} image"
  done
else
  bad "$icns missing or empty"
fi

[ "$fail" -eq 0 ] || die "icon verification failed"
echo "render-icons: ok: png/{${png_sizes[*]}}.png, 32x32.png, 128x128.png, 128x128@2x.png, icon.ico, icon.icns"
