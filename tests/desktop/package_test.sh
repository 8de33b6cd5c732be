#!/usr/bin/env bash
# The Debian package as `make deb` makes it, packed from the build as it
# stands into a temporary folder and unpacked there with dpkg-deb, without
# installing anything: its fields, its exact list of files, menu entries
# that start /usr/bin, a man page per program, metainfo that validates, and
# the three programs answering --version from where the package puts them.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/desktop_support.sh"
build=$1
for tool in cpack dpkg-deb desktop-file-validate appstreamcli; do
    need_tool $tool
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
# Without dpkg-shlibdeps: CPack runs file(1) once for each of the font's
# hundreds of glyphs to find the programs, which takes minutes on a busy
# machine. scripts/check-deb checks the dependencies `make deb` computes.
(cd "$build" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF -B "$tmp/out" \
    >"$tmp/cpack.log" 2>&1) ||
    { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb="$tmp/out/gravemoor-tools_${version}_$arch.deb"
[ -f "$deb" ] || { ls "$tmp/out"; fail "no $(basename "$deb")"; }

# The fields: Qt's window system plugins, and what Glyphane and gravetool
# use when it is there.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = gravemoor-tools ] || fail "the package is named '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "the package's version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "the package is for '$(field Architecture)'"
field Depends | grep -q qt6-qpa-plugins || fail "Depends lacks qt6-qpa-plugins: $(field Depends)"
[ "$(field Recommends)" = "xdelta3, hunspell-en-us | hunspell-dictionary" ] ||
    fail "Recommends is '$(field Recommends)'"
field Maintainer | grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
    fail "the maintainer '$(field Maintainer)' is not Name <address>"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
# Every path but the font's glyphs, with its type and link target.
listing=$(cd "$root" && find . -mindepth 1 -not -path './usr/lib/gravemoor/font/*' \
    -printf '%y %p%l\n' | LC_ALL=C sort)
expected=$(
    {
        printf 'd ./usr\nd ./usr/bin\nd ./usr/lib\nd ./usr/lib/gravemoor\n'
        printf 'd ./usr/lib/gravemoor/font\nd ./usr/share\nd ./usr/share/applications\n'
        printf 'd ./usr/share/doc\nd ./usr/share/doc/gravemoor-tools\n'
        printf 'f ./usr/share/doc/gravemoor-tools/changelog.gz\n'
        printf 'f ./usr/share/doc/gravemoor-tools/copyright\n'
        printf 'd ./usr/share/icons\nd ./usr/share/icons/hicolor\n'
        printf 'd ./usr/share/man\nd ./usr/share/man/man1\nd ./usr/share/metainfo\n'
        printf 'd ./usr/share/mime\nd ./usr/share/mime/packages\n'
        printf 'f ./usr/share/mime/packages/gravemoor-glyphane.xml\n'
        for program in Glyphane Framewick gravetool; do
            printf 'l ./usr/bin/%s../lib/gravemoor/%s\n' $program $program
            printf 'f ./usr/lib/gravemoor/%s\n' $program
            printf 'f ./usr/share/man/man1/%s.1.gz\n' $program
        done
        for name in glyphane framewick; do
            printf 'f ./usr/share/applications/gravemoor-%s.desktop\n' $name
            printf 'f ./usr/share/metainfo/org.gravemoor.%s.metainfo.xml\n' $name
            for size in 16 22 24 32 48 64 128 256; do
                printf 'd ./usr/share/icons/hicolor/%sx%s\n' $size $size
                printf 'd ./usr/share/icons/hicolor/%sx%s/apps\n' $size $size
                printf 'f ./usr/share/icons/hicolor/%sx%s/apps/gravemoor-%s.png\n' $size $size $name
            done
        done
    } | LC_ALL=C sort -u
)
if [ "$listing" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$listing") || true
    fail "the package's files differ from the list above (< expected, > packed)"
fi
# The font is the demo font as the build drew it, glyph for glyph.
diff -r "$build/page_editor/font" "$root/usr/lib/gravemoor/font" ||
    fail "the packed font differs from the build's"

for name in glyphane framewick; do
    entry="$root/usr/share/applications/gravemoor-$name.desktop"
    desktop-file-validate "$entry" || fail "$entry does not validate"
    [ "$(exec_program "$entry")" = "/usr/bin/${name^}" ] ||
        fail "$entry starts '$(exec_program "$entry")', not /usr/bin/${name^}"
    appstreamcli validate --no-net "$root/usr/share/metainfo/org.gravemoor.$name.metainfo.xml" \
        >"$tmp/validate.log" 2>&1 || { cat "$tmp/validate.log"; fail "the metainfo of $name"; }
done

for program in Glyphane Framewick gravetool; do
    page=$(gzip -dc "$root/usr/share/man/man1/$program.1.gz")
    grep -qiE "^\.TH \"?$program\"? \"?1\"?" <<<"$page" || fail "$program.1 is not its man page"
    grep -q -- 'version' <<<"$page" || fail "$program.1 does not hold --help's text"
    for path in "$root/usr/lib/gravemoor/$program" "$root/usr/bin/$program"; do
        out=$(QT_QPA_PLATFORM=offscreen "$path" --version) || fail "$path --version failed"
        [ "$out" = "$program $version" ] || fail "$path --version says '$out'"
    done
    # Stripped, as Debian packs programs.
    if readelf -S "$root/usr/lib/gravemoor/$program" | grep -q '\.symtab'; then
        fail "$program is not stripped"
    fi
done
echo "package $(basename "$deb") as expected"
