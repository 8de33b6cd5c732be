#!/usr/bin/env bash
# Both menu entries, written for an ordinary prefix and for one whose path
# needs every kind of quoting, pass desktop-file-validate and start the
# program at exactly that path.
# Usage: desktop_entries_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/desktop_support.sh"
src=$1
need_tool desktop-file-validate
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

prefixes=(
    "/usr/local"
    "/home/edda/.local"
    "/home/edda/My Games/Gravemoor 100% \$HOME \"quoted\" \`tick\` back\\slash 'single'"
)
for name in glyphane framewick; do
    for prefix in "${prefixes[@]}"; do
        program="$prefix/bin/${name^}"
        entry="$tmp/gravemoor-$name.desktop"
        cmake -DTEMPLATE="$src/desktop/gravemoor-$name.desktop.in" -DOUT="$entry" \
            -DPROGRAM="$program" -P "$src/tests/desktop/write_entry.cmake"
        desktop-file-validate "$entry" || fail "$entry for $prefix does not validate"
        started=$(exec_program "$entry")
        [ "$started" = "$program" ] ||
            fail "the entry for $prefix starts '$started', not '$program'"
        grep -q '^Exec=.* %f$' "$entry" || fail "$entry does not pass the file it is given"
        grep -qx "Icon=gravemoor-$name" "$entry" || fail "$entry names another icon"
        grep -qx 'Terminal=false' "$entry" || fail "$entry asks for a terminal"
    done
done

# Glyphane opens the page archive; Framewick is offered for *.rgb strips,
# a type of its own that no default of ours claims. Both open a disc image
# (a cue sheet or an ISO image) for the files inside it.
grep -qx 'MimeType=application/x-gravemoor-page-archive;application/x-cue;application/x-cd-image;' \
    "$tmp/gravemoor-glyphane.desktop" || fail "Glyphane's entry does not list the page archive and disc images"
grep -qx 'MimeType=image/x-rgb;application/x-cue;application/x-cd-image;' \
    "$tmp/gravemoor-framewick.desktop" || fail "Framewick's entry does not list image/x-rgb and disc images"
if find "$src/desktop" -name 'mimeapps.list' | grep -q .; then
    fail "a default application list is shipped"
fi

# A path with a line break cannot be written into an entry at all.
if cmake -DTEMPLATE="$src/desktop/gravemoor-glyphane.desktop.in" -DOUT="$tmp/bad.desktop" \
    -DPROGRAM=$'/opt/two\nlines/Glyphane' -P "$src/tests/desktop/write_entry.cmake" \
    2>/dev/null; then
    fail "an entry was written for a path with a line break"
fi
echo "desktop entries valid"
