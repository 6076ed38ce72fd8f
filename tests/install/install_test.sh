#!/usr/bin/env bash
# Installs the built program into a throwaway prefix, as scripts/install does, and checks that it
# lands as a desktop program whose entry the system picks for zelmora:// links.
set -euo pipefail
root="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
export XDG_CONFIG_HOME="$prefix/config" XDG_DATA_HOME="$prefix/data"
"$root/scripts/install" --no-build --prefix "$prefix" >/dev/null

exe="$prefix/bin/zelmora"
[ -x "$exe" ] || fail "no executable at $exe"
# the web processes' module, in the library folder where the installed program looks for it
ext="$(find "$prefix" -path "$prefix/lib*/zelmora/web-extensions/libzlm_web_process_id.so" | head -1)"
[ -n "$ext" ] || fail "no web-process extension under $prefix/lib*"
entry="$prefix/share/applications/com.zelmora.app.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qxF "Exec=\"$exe\" %u" "$entry" || fail "Exec does not start the installed program with the link: $(grep ^Exec "$entry")"
grep -qxF 'MimeType=x-scheme-handler/zelmora;' "$entry" || fail "the entry does not claim zelmora:// links"
grep -qxF 'Icon=zelmora' "$entry" || fail "the entry names another icon"

# each icon is a PNG of its folder's size (width and height from the IHDR chunk)
for size in 32 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/zelmora.png"
  [ -f "$png" ] || fail "no icon at $png"
  dims="$(od -An -tu1 -j16 -N8 "$png" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')"
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done

# GIO, which GTK and the browsers ask, finds the program as the default for the scheme
gio_out="$(XDG_DATA_DIRS="$prefix/share" gio mime x-scheme-handler/zelmora)"
echo "$gio_out" | grep -q "Default application for .*x-scheme-handler/zelmora.*: com.zelmora.app.desktop" ||
  fail "GIO does not open zelmora:// links with the program: $gio_out"
