#!/usr/bin/env bash
# `make install` and `make uninstall` as the Makefile runs them, into
# temporary prefixes, without building: the entries and the file type are
# registered, the installed Glyphane started from its link in bin/ finds its
# font and writes text.txt in its own folder, installing again keeps text.txt
# and a changed font, and uninstalling leaves the prefix as it was, but for
# the user's own work.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR ARCHIVE
set -euo pipefail
source "$(dirname "$0")/desktop_support.sh"
build=$1 src=$2 archive=$3
for tool in desktop-file-validate update-desktop-database update-mime-database; do
    need_tool $tool
done
tmp=$(mktemp -d)
glyphane_pid=""
cleanup() {
    [ -z "$glyphane_pid" ] || kill -KILL "$glyphane_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

install_into() { cmake --install "$build" --prefix "$1" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "install into $1 failed"; }; }
uninstall_from() { cmake -DPREFIX="$1" -P "$src/desktop/uninstall.cmake" >"$tmp/uninstall.log" 2>&1 ||
    { cat "$tmp/uninstall.log"; fail "uninstall from $1 failed"; }; }
# Every path with its type, link target and content.
listing() {
    (cd "$1" && find . -printf '%y %p -> %l\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2)
}
sum() { sha256sum "$1" | cut -d' ' -f1; }

# 0. A Glyphane in bin/ that is not a link is someone else's: nothing is
# installed over it.
taken="$tmp/taken"
mkdir -p "$taken/bin"
printf 'theirs\n' >"$taken/bin/Glyphane"
if cmake --install "$build" --prefix "$taken" >"$tmp/install.log" 2>&1; then
    fail "installed beside someone else's bin/Glyphane"
fi
grep -q 'is not a link' "$tmp/install.log" || fail "the refusal does not say why"
[ "$(find "$taken" | LC_ALL=C sort | tr '\n' ' ')" = "$taken $taken/bin $taken/bin/Glyphane " ] ||
    fail "the refused install wrote something"

# 1. Into a prefix that is not there yet: everything in its place.
fresh="$tmp/fresh prefix"
install_into "$fresh"
app="$fresh/lib/gravemoor"
for program in Glyphane Framewick gravetool; do
    [ -x "$app/$program" ] || fail "$app/$program is not installed"
    [ "$(readlink "$fresh/bin/$program")" = "../lib/gravemoor/$program" ] ||
        fail "bin/$program is not a link to lib/gravemoor/$program"
done
[ -f "$app/font/font.txt" ] || fail "the font is not beside Glyphane"
for name in glyphane framewick; do
    entry="$fresh/share/applications/gravemoor-$name.desktop"
    desktop-file-validate "$entry" || fail "the installed $entry does not validate"
    [ "$(exec_program "$entry")" = "$fresh/bin/${name^}" ] ||
        fail "$entry does not start $fresh/bin/${name^}"
    for size in 16 22 24 32 48 64 128 256; do
        icon="$fresh/share/icons/hicolor/${size}x$size/apps/gravemoor-$name.png"
        [ "$(identify -format '%wx%h' "$icon")" = "${size}x$size" ] ||
            fail "$icon is not a $size pixel picture"
    done
done
grep -qx 'application/x-gravemoor-page-archive=gravemoor-glyphane.desktop;' \
    "$fresh/share/applications/mimeinfo.cache" || fail "the page archive does not offer Glyphane"
grep -qx 'image/x-rgb=gravemoor-framewick.desktop;' \
    "$fresh/share/applications/mimeinfo.cache" || fail "*.rgb strips do not offer Framewick"
grep -qx 'application/x-cue=gravemoor-framewick.desktop;gravemoor-glyphane.desktop;' \
    "$fresh/share/applications/mimeinfo.cache" || fail "a cue sheet does not offer both programs"
grep -qx '50:application/x-gravemoor-page-archive:\*.pix' "$fresh/share/mime/globs2" ||
    fail "the file type database does not know *.pix"
[ ! -e "$fresh/share/applications/mimeapps.list" ] || fail "a default application was set"
uninstall_from "$fresh"
[ ! -e "$fresh" ] || { find "$fresh"; fail "uninstall left the above behind"; }

# 2. Into a prefix in use, with someone else's program, entry, file type and
# icon, and the caches over them.
used="$tmp/home/.local"
mkdir -p "$used/bin" "$used/lib/other" "$used/share/applications" "$used/share/mime/packages" \
    "$used/share/icons/hicolor/48x48/apps"
printf '#!/bin/sh\n' >"$used/bin/other-tool"
printf 'kept\n' >"$used/lib/other/data"
cat >"$used/share/applications/other.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Other
Exec=other-tool %f
MimeType=text/x-other;
ENTRY
cat >"$used/share/mime/packages/other.xml" <<'MIME'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/x-other"><glob pattern="*.oth"/></mime-type>
</mime-info>
MIME
convert -size 48x48 xc:'#884422' "PNG32:$used/share/icons/hicolor/48x48/apps/other.png"
update-desktop-database -q "$used/share/applications"
update-mime-database "$used/share/mime" >/dev/null 2>&1
if command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f "$used/share/icons/hicolor"
fi
listing "$used" >"$tmp/before"
install_into "$used"
app="$used/lib/gravemoor"

# The installed Glyphane, started from its link with the demo archive, finds
# its font and, closed by SIGTERM as by the user, writes text.txt beside
# itself. Its lock on text.txt shows start-up has got that far; a signal
# before the window is up ends start-up without writing, so each try waits
# longer after the lock before it sends one.
cp "$archive" "$tmp/ZERAD.PIX"
lock="$app/text.txt.lock"
for settle in 0.5 1 2 4; do
    (cd "$tmp" && QT_QPA_PLATFORM=offscreen exec "$used/bin/Glyphane" "$tmp/ZERAD.PIX") \
        >"$tmp/glyphane.log" 2>&1 &
    glyphane_pid=$!
    for ((i = 0; i < 300; i++)); do
        [ -e "$lock" ] || ! kill -0 "$glyphane_pid" 2>/dev/null && break
        sleep 0.1
    done
    [ -e "$lock" ] || { cat "$tmp/glyphane.log"; fail "Glyphane did not get as far as text.txt"; }
    sleep $settle
    kill -TERM "$glyphane_pid" 2>/dev/null || true
    status=0
    wait "$glyphane_pid" || status=$?
    glyphane_pid=""
    [ -f "$app/text.txt" ] && break
done
[ -f "$app/text.txt" ] || { cat "$tmp/glyphane.log"; fail "Glyphane wrote no $app/text.txt"; }
[ $status = 0 ] || { cat "$tmp/glyphane.log"; fail "Glyphane ended with $status"; }
[ ! -e "$lock" ] || fail "Glyphane left its lock behind"
[ ! -e "$tmp/text.txt" ] || fail "Glyphane wrote text.txt into the folder it was started in"
[ "$(head -c 3 "$app/text.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    fail "text.txt does not start with a byte-order mark"
cmp -s "$archive" "$tmp/ZERAD.PIX" || fail "Glyphane changed the archive"

# A translator's own glyph; then install again over it all.
printf 'edited' >>"$app/font/0041.bmp"
text_sum=$(sum "$app/text.txt") glyph_sum=$(sum "$app/font/0041.bmp")
install_into "$used"
[ "$(sum "$app/text.txt")" = "$text_sum" ] || fail "installing again changed text.txt"
[ "$(sum "$app/font/0041.bmp")" = "$glyph_sum" ] || fail "installing again replaced a changed glyph"
grep -q 'Keeping the font' "$tmp/install.log" || fail "installing again did not keep the font"

# Uninstall leaves the user's work, and apart from it the prefix as before.
uninstall_from "$used"
[ "$(sum "$app/text.txt")" = "$text_sum" ] || fail "uninstall changed text.txt"
[ "$(sum "$app/font/0041.bmp")" = "$glyph_sum" ] || fail "uninstall removed a changed glyph"
left=$(cd "$app" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
# last-page.txt is the page Glyphane was on when it closed, kept with the texts.
[ "$left" = "./font ./font/0041.bmp ./last-page.txt ./text.txt " ] ||
    fail "uninstall left more than the user's work in $app: $left"
rm -r "$app"
listing "$used" >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" || fail "uninstall did not leave the prefix as it was"
echo "install, reinstall and uninstall as expected"
