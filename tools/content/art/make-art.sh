#!/bin/sh
# Makes the program's built-in art into web/public: fonts with their licences, logos,
# background images and the looping background videos (three sizes each).
# The output is committed, so the build needs neither ImageMagick nor ffmpeg.
#
#   tools/content/art/make-art.sh          (from the repository root; Debian: imagemagick, ffmpeg,
#                                           fonts-noto-core; npm: @expo-google-fonts/tajawal)
set -eu

ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
PUB="$ROOT/web/public"
TAJAWAL="$ROOT/web/node_modules/@expo-google-fonts/tajawal"
COPTIC=/usr/share/fonts/truetype/noto/NotoSansCoptic-Regular.ttf
BOLD="$TAJAWAL/700Bold/Tajawal_700Bold.ttf"
SECONDS_PER_LOOP=6
FPS=25
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

for f in "$TAJAWAL/400Regular/Tajawal_400Regular.ttf" "$BOLD" "$COPTIC"; do
  [ -f "$f" ] || { echo "missing $f" >&2; exit 1; }
done
mkdir -p "$PUB/fonts" "$PUB/assets/background-images" "$PUB/assets/default-background" \
  "$PUB/assets/background-videos"

# ---- fonts and licences --------------------------------------------------------------------
cp "$TAJAWAL/400Regular/Tajawal_400Regular.ttf" "$PUB/fonts/Tajawal-Regular.ttf"
cp "$BOLD" "$PUB/fonts/Tajawal-Bold.ttf"
cp "$COPTIC" "$PUB/fonts/cs-avva-shenouda.ttf"
cp "$TAJAWAL/LICENSE_FONT" "$PUB/fonts/LICENSE-Tajawal.txt"
{
  echo "cs-avva-shenouda.ttf is Noto Sans Coptic Regular (Debian package fonts-noto-core)."
  echo "Copyright 2010, 2012-2020 Google Inc.; 2015-2020 Google LLC."
  echo
  # the licence body is the same SIL OFL 1.1 text that Tajawal ships
  sed -n '/^This Font Software is licensed/,$p' "$TAJAWAL/LICENSE_FONT"
} > "$PUB/fonts/LICENSE-NotoSansCoptic.txt"

# ---- logos ----------------------------------------------------------------------------------
ORANGE='#f7801f'
DARK='#11151c'
# The mark: a rounded orange tile with a white Latin cross.
mark() { # size out
  s=$1; r=$((s / 6)); w=$((s / 9)); c=$((s / 2))
  convert -size "${s}x${s}" xc:none \
    -fill "$ORANGE" -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $r,$r" \
    -fill white \
    -draw "rectangle $((c - w / 2)),$((s * 16 / 100)) $((c + w / 2)),$((s * 84 / 100))" \
    -draw "rectangle $((s * 27 / 100)),$((s * 34 / 100)) $((s * 73 / 100)),$((s * 34 / 100 + w))" \
    "$2"
}
mark 256 "$PUB/logo_Transparent.png"
mark 140 "$TMP/mark140.png"
convert -size 620x160 xc:none "$TMP/mark140.png" -geometry +10+10 -composite \
  -font "$BOLD" -pointsize 92 -fill "$ORANGE" -annotate +170+118 "Zelmora" \
  -trim +repage -bordercolor none -border 8 "$PUB/Logo_wide.png"
mark 300 "$TMP/mark300.png"
convert -size 512x512 "xc:$DARK" "$TMP/mark300.png" -geometry +106+70 -composite \
  -font "$BOLD" -pointsize 64 -fill white -gravity south -annotate +0+40 "Zelmora" \
  "$PUB/Dark logo.png"
convert -size 256x256 "xc:$ORANGE" "$PUB/logo_Transparent.png" -composite \
  "$PUB/Logo_bg.png"

# ---- background videos ---------------------------------------------------------------------
# Each loop is a smooth field of sines whose phase turns once per loop, so the last frame
# leads back into the first. Drawn small and scaled up: the pictures are soft anyway.
P="(2*PI*T/$SECONDS_PER_LOOP)"
loop_expr() { # n -> r;g;b expressions
  case $1 in
    1) f="(sin(X/23+2*sin($P))+sin(Y/17+1.5*cos($P))+sin((X+Y)/31+$P))/3"
       echo "90+70*$f;50+40*$f;20+14*$f" ;;
    2) f="(sin(X/29-$P)+sin((Y-X/3)/13+2*sin($P))+cos(hypot(X-160,Y-90)/19-$P))/3"
       echo "14+12*$f;38+28*$f;90+60*$f" ;;
    3) f="(sin(X/19+3*sin($P+Y/40))+sin(Y/23-$P))/2"
       echo "70+50*$f;24+18*$f;84+56*$f" ;;
    4) f="(sin(Y/15+2*sin(X/50+$P))+sin(X/37+$P))/2"
       echo "12+10*$f;70+54*$f;64+48*$f" ;;
  esac
}
for n in 1 2 3 4; do
  exprs=$(loop_expr $n)
  r=${exprs%%;*}; rest=${exprs#*;}; g=${rest%%;*}; b=${rest#*;}
  src="$TMP/loop$n.mkv"
  ffmpeg -hide_banner -loglevel error -y -f lavfi \
    -i "color=c=black:s=320x180:r=$FPS:d=$SECONDS_PER_LOOP,format=rgb24" \
    -vf "geq=r='$r':g='$g':b='$b',scale=1280:720:flags=bicubic,gblur=sigma=2" \
    -c:v ffv1 "$src"
  for tier in full preview small; do
    # The small tier plays only in the console's little previews, where half the frames look the
    # same to the operator and halve what the console paints for it. It has no B-frames: their
    # reordering would start its first frame two frames (0.16 s) late, a gap at the start of the
    # media source and at every seamless loop's join that the web view does not play over.
    rate=$FPS; gop=$((FPS * 2)); bframes=3
    case $tier in
      full) size=1280:720; crf=30; name="loop$n.mp4" ;;
      preview) size=960:540; crf=31; name="loop$n.preview.mp4" ;;
      small) size=640:360; crf=32; name="loop$n.small.mp4"; rate=12.5; gop=25; bframes=0 ;;
    esac
    ffmpeg -hide_banner -loglevel error -y -i "$src" -vf "fps=$rate,scale=$size:flags=bicubic" \
      -c:v libx264 -preset slow -crf $crf -pix_fmt yuv420p -profile:v high -g $gop -bf $bframes \
      -movflags frag_keyframe+empty_moov+default_base_moof -an -map_metadata -1 \
      "$PUB/assets/background-videos/$name"
  done
  # a still of each loop, for the background pictures below
  ffmpeg -hide_banner -loglevel error -y -ss 1.5 -i "$src" -frames:v 1 "$TMP/still$n.png"
done

# ---- background pictures --------------------------------------------------------------------
convert "$TMP/still2.png" -resize 1280x720 -strip -define png:compression-level=9 \
  "$PUB/assets/background-images/Loop2.png"
convert "$TMP/still4.png" -resize 1280x720 -strip -define png:compression-level=9 \
  "$PUB/assets/background-images/Loop4.png"
convert -size 1280x720 "radial-gradient:#3a2a4f-#0d0a14" -strip -quality 85 \
  "$PUB/assets/background-images/bg3.jpg"
convert -size 1280x720 "gradient:#1d3b58-#0a1420" \
  \( -size 1280x720 "radial-gradient:#f7801f40-#00000000" \) -composite -strip -quality 85 \
  "$PUB/assets/background-images/bg4.jpg"
convert "$TMP/still1.png" -resize 1280x720 -strip -quality 85 \
  "$PUB/assets/default-background/bg2.jpg"

du -ch "$PUB"/fonts/* "$PUB"/*.png "$PUB"/assets/*/* | tail -1
