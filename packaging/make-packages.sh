#!/bin/sh
# Makes Murmora's release packages from a Linux build and a Windows cross-build:
#
#   murmora_VERSION_ARCH.deb                    Debian package (VST3, LV2, CLAP, Standalone, renderer)
#   Murmora-VERSION-linux-CPU.tar.gz            Linux VST3, LV2, CLAP and Standalone for unpacking by hand
#   Murmora-VERSION-windows-x64-setup.exe       Windows installer (NSIS): VST3 and CLAP
#   Murmora-VERSION-windows-x64-vst3.zip        Windows VST3 bundle and CLAP for copying by hand
#   SHA256SUMS
#
# Usage: packaging/make-packages.sh LINUX_BUILD WINDOWS_BUILD OUT_DIR
#   Both builds are only read. The version is the CMake project version that
#   configured LINUX_BUILD. Without a Windows bundle in WINDOWS_BUILD the two
#   Windows files are left out (said so); everything else must be there.
#   SOURCE_DATE_EPOCH, when set, dates the archives' files (default: the last
#   commit), so the same builds give the same archives.
#   MURMORA_FAST_PACKAGES=1 compresses the Debian package quickly (gzip -1
#   instead of xz), for packages made only to be checked.
set -eu

packaging="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$packaging")"

fail() { echo "make-packages: $*" >&2; exit 1; }

[ $# -eq 3 ] || fail "usage: make-packages.sh LINUX_BUILD WINDOWS_BUILD OUT_DIR"
linux_build="$(cd "$1" && pwd)" || fail "no Linux build at $1"
windows_build="$2"
mkdir -p "$3"
out="$(cd "$3" && pwd)"

# The one version: CMake's project version, as cached by the configure step.
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt" 2>/dev/null; }
version="$(project_version "$linux_build")"
[ -n "$version" ] || fail "$linux_build is not a configured CMake build of Murmora"

artefacts="$linux_build/Murmora_artefacts/Release"
vst3="$artefacts/VST3/Murmora.vst3"
lv2="$artefacts/LV2/Murmora.lv2"
clap="$artefacts/CLAP/Murmora.clap"
standalone="$artefacts/Standalone/Murmora"
render="$linux_build/tools/murmora-render"
for f in "$vst3/Contents/x86_64-linux/Murmora.so" "$lv2/manifest.ttl" "$clap" "$standalone" "$render"; do
  [ -e "$f" ] || fail "missing $f (build the VST3, LV2, CLAP, Standalone and murmora-render targets)"
done

windows_vst3="$windows_build/Murmora_artefacts/Release/VST3/Murmora.vst3"
windows_dll="$windows_vst3/Contents/x86_64-win/Murmora.vst3"
windows_clap="$windows_build/Murmora_artefacts/Release/CLAP/Murmora.clap"
if [ -f "$windows_dll" ]; then
  windows_version="$(project_version "$windows_build")"
  [ "$windows_version" = "$version" ] || fail "the Windows build is version '$windows_version', the Linux build $version"
  [ -f "$windows_clap" ] || fail "missing $windows_clap (build the Murmora_CLAP target of the Windows build)"
else
  windows_dll=""
  echo "make-packages: no Windows bundle in '$windows_build': the installer and the zip are left out"
fi

deb_arch="$(dpkg --print-architecture)"
cpu="$(dpkg-architecture -qDEB_HOST_GNU_CPU 2>/dev/null || uname -m)"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"
export TZ=UTC LC_ALL=C.UTF-8

deb="murmora_${version}_${deb_arch}.deb"
tarball="Murmora-$version-linux-$cpu.tar.gz"
installer="Murmora-$version-windows-x64-setup.exe"
zipfile="Murmora-$version-windows-x64-vst3.zip"

stage="$out/staging"
rm -rf "$stage" "$out/SHA256SUMS" "$out/$deb" "$out/$tarball" "$out/$installer" "$out/$zipfile"
mkdir -p "$stage"

# Fills a template's @VERSION@.
fill() { sed "s/@VERSION@/$version/g" "$1"; }

# Sets every file's time to SOURCE_DATE_EPOCH (archives then depend on content only).
touch_tree() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# Strips an ELF binary of symbols and notes (exported entry points stay).
strip_elf() { strip --strip-unneeded --remove-section=.comment --remove-section=.note "$1"; }

# Copies a plug-in bundle, its binaries stripped.
copy_stripped_bundle() {
  cp -R "$1" "$2"
  find "$2" -type f \( -name '*.so' -o -path '*/x86_64-win/*' \) | while read -r binary; do
    if [ "${binary%.so}" != "$binary" ]; then
      strip_elf "$binary"
    else
      x86_64-w64-mingw32-strip --strip-unneeded "$binary"
    fi
    chmod 0644 "$binary"
  done
}

# ---------------------------------------------------------------------------
# What every package carries: the user guide and the release notes (Markdown
# and HTML, with the guide's pictures and the signal-flow picture's source),
# the README, the licence and the typeface's licence.
docs="$stage/docs"
mkdir -p "$docs"
cp "$root/docs/user-guide.md" "$root/docs/changelog.md" "$root/docs/signal-flow.dot" "$root/docs/"*.png "$root/README.md" "$docs/"
# The release notes' HTML is release-notes.html: Debian keeps the name changelog.html
# for a compressed upstream changelog.
for page in user-guide changelog; do
  title="Murmora $version user guide" html=user-guide.html
  [ "$page" = user-guide ] || title="Murmora release notes" html=release-notes.html
  {
    printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
    printf '<title>%s</title>\n' "$title"
    printf '<style>body{max-width:52em;margin:2em auto;padding:0 1em;font-family:sans-serif;line-height:1.45}img{max-width:100%%}table{border-collapse:collapse}td,th{border:1px solid #999;padding:.2em .5em;vertical-align:top}code{background:#eee}</style>\n'
    printf '</head>\n<body>\n'
    # Links between the pages go to their HTML; section anchors in lower case, as the links spell them.
    sed -e 's/](changelog\.md\([)#]\)/](release-notes.html\1/g' \
        -e 's/](\([A-Za-z0-9_-]*\)\.md\([)#]\)/](\1.html\2/g' "$root/docs/$page.md" |
      perl -MText::Markdown::Discount -0777 -ne '$_ = Text::Markdown::Discount::markdown($_, Text::Markdown::Discount::MKD_TOC()); s/<a name="([^"]+)">/"<a name=\"" . lc($1) . "\">"/ge; print'
    printf '</body>\n</html>\n'
  } >"$docs/$html"
done

# The CLAP's own licences: the CLAP wrapper, the CLAP headers and helpers (MIT),
# beside the CLAP in the archives (the Debian package's copyright names them).
clap_sources="$root/third_party/clap-juce-extensions"
clap_licences="$stage/clap-licences.txt"
{
  printf 'Murmora.clap is built with clap-juce-extensions, the CLAP headers and\nclap-helpers, each under the MIT licence:\n\n'
  for licence in "$clap_sources/LICENSE.md" "$clap_sources/clap-libs/clap/LICENSE" "$clap_sources/clap-libs/clap-helpers/LICENSE"; do
    printf -- '---- %s\n\n' "${licence#$root/third_party/}"
    cat "$licence"
    printf '\n'
  done
} >"$clap_licences"

icon="$stage/murmora-256.png"
# The icon: the artwork's left tape reel (where the editor cuts it out).
convert "$root/resources/murmora_background.png" -crop 300x300+198+86 +repage \
  -resize 256x256 -strip -define png:exclude-chunks=date,time "$icon"

# ---------------------------------------------------------------------------
# Debian package.
root_fs="$stage/deb"
lib="$root_fs/usr/lib"
share="$root_fs/usr/share"
mkdir -p "$lib/vst3" "$lib/lv2" "$lib/clap" "$root_fs/usr/bin" "$share/applications" "$share/man/man1" \
  "$share/doc/murmora" "$share/icons/hicolor/256x256/apps" "$share/icons/hicolor/48x48/apps" "$root_fs/DEBIAN"
copy_stripped_bundle "$vst3" "$lib/vst3/Murmora.vst3"
copy_stripped_bundle "$lv2" "$lib/lv2/Murmora.lv2"
install -m 0644 "$clap" "$lib/clap/Murmora.clap"
strip_elf "$lib/clap/Murmora.clap"
for program in "$standalone:murmora" "$render:murmora-render"; do
  install -m 0755 "${program%%:*}" "$root_fs/usr/bin/${program##*:}"
  strip_elf "$root_fs/usr/bin/${program##*:}"
done
install -m 0644 "$packaging/linux/murmora.desktop" "$share/applications/"
install -m 0644 "$icon" "$share/icons/hicolor/256x256/apps/murmora.png"
convert "$icon" -resize 48x48 -strip -define png:exclude-chunks=date,time "$share/icons/hicolor/48x48/apps/murmora.png"
chmod 0644 "$share/icons/hicolor/48x48/apps/murmora.png"
for page in murmora murmora-render; do
  fill "$packaging/linux/$page.1" | gzip -9n >"$share/man/man1/$page.1.gz"
done
# The copyright file ends with the typeface's licence, as a Debian licence paragraph.
{
  cat "$packaging/linux/copyright"
  printf '\nLicense: GUST-Font-License\n'
  sed -e 's/^% \{0,1\}//' -e 's/^ *$/./' -e 's/^/ /' "$root/resources/typewriter-LICENSE.txt"
} >"$share/doc/murmora/copyright"
/usr/bin/python3 "$root/docs/make-debian-changelog.py" "$root/docs/changelog.md" "$packaging/linux/changelog" "$version" \
  "$(date -R -d "@$SOURCE_DATE_EPOCH")" | gzip -9n >"$share/doc/murmora/changelog.gz"
install -m 0644 "$docs/"* "$share/doc/murmora/"
install -D -m 0644 "$packaging/linux/murmora.doc-base" "$share/doc-base/murmora-user-guide"
install -D -m 0644 "$packaging/linux/murmora.lintian-overrides" "$share/lintian/overrides/murmora"
find "$root_fs" -type d -exec chmod 0755 {} +
find "$root_fs" -type f -exec chmod go-w {} +

# Run-time dependencies from the binaries' own needs.
shlibs="$stage/shlibs"
mkdir -p "$shlibs/debian"
printf 'Source: murmora\n\nPackage: murmora\nArchitecture: any\n' >"$shlibs/debian/control"
binaries="$(echo "$root_fs/usr/bin/murmora" "$root_fs/usr/bin/murmora-render" \
  "$lib/vst3/Murmora.vst3/Contents/x86_64-linux/Murmora.so" "$lib/lv2/Murmora.lv2/"*.so "$lib/clap/Murmora.clap")"
depends="$(cd "$shlibs" && dpkg-shlibdeps -O $binaries 2>"$shlibs/warnings" |
  sed -n 's/^shlibs:Depends=//p')" || { cat "$shlibs/warnings" >&2; fail "dpkg-shlibdeps failed"; }
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies"
# Libraries the programs open by name at run time (JUCE loads X11 that way),
# which dpkg-shlibdeps cannot see: named in the binaries, owned by a package here.
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for name in $(strings -a $binaries | grep -E '^lib[A-Za-z0-9_+.-]+\.so\.[0-9]+$' | sort -u); do
  package="$( (dpkg -S "/usr/lib/$multiarch/$name" || dpkg -S "/lib/$multiarch/$name") 2>/dev/null | head -n 1 | cut -d: -f1)"
  [ -n "$package" ] || fail "the programs open $name, which no installed package holds"
  case ", $depends," in
    *", $package,"* | *", $package "*) ;;
    *) depends="$depends, $package" ;;
  esac
done

installed_size="$(du -sk --exclude=DEBIAN "$root_fs" | cut -f1)"
fill "$packaging/linux/control" | sed -e "s/@ARCH@/$deb_arch/" -e "s/@DEPENDS@/$depends/" \
  -e "s/@SIZE@/$installed_size/" >"$root_fs/DEBIAN/control"
(cd "$root_fs" && find usr -type f -exec md5sum {} + | sort -k2) >"$root_fs/DEBIAN/md5sums"
chmod 0644 "$root_fs/DEBIAN/"*
touch_tree "$root_fs"
compression="-Zxz"
[ "${MURMORA_FAST_PACKAGES:-0}" = 0 ] || compression="-Zgzip -z1"
dpkg-deb --root-owner-group $compression --build "$root_fs" "$out/$deb" >/dev/null

# ---------------------------------------------------------------------------
# Linux tarball: the four formats as they come from the build, stripped.
tar_top="Murmora-$version-linux-$cpu"
tar_root="$stage/$tar_top"
mkdir -p "$tar_root"
copy_stripped_bundle "$vst3" "$tar_root/Murmora.vst3"
copy_stripped_bundle "$lv2" "$tar_root/Murmora.lv2"
install -m 0644 "$clap" "$tar_root/Murmora.clap"
strip_elf "$tar_root/Murmora.clap"
install -m 0755 "$standalone" "$tar_root/Murmora"
strip_elf "$tar_root/Murmora"
cp "$root/LICENSE" "$tar_root/LICENSE.txt"
cp "$clap_licences" "$tar_root/CLAP-LICENSES.txt"
cp "$root/third_party/expat/COPYING" "$tar_root/expat-LICENSE.txt"
cp "$root/resources/typewriter-LICENSE.txt" "$docs/"* "$tar_root/"
touch_tree "$tar_root"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner -cf - "$tar_top" | gzip -n >"$out/$tarball"

# ---------------------------------------------------------------------------
# Windows: the zip and the installer.
if [ -n "$windows_dll" ]; then
  zip_top="$stage/Murmora-$version-windows-x64"
  mkdir -p "$zip_top"
  copy_stripped_bundle "$windows_vst3" "$zip_top/Murmora.vst3"
  install -m 0644 "$windows_clap" "$zip_top/Murmora.clap"
  x86_64-w64-mingw32-strip --strip-unneeded "$zip_top/Murmora.clap"
  # Windows text files: CR LF.
  sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
  sed 's/$/\r/' "$root/resources/typewriter-LICENSE.txt" >"$stage/typewriter-LICENSE.txt"
  sed 's/$/\r/' "$clap_licences" >"$stage/CLAP-LICENSES.txt"
  sed 's/$/\r/' "$root/third_party/expat/COPYING" >"$stage/expat-LICENSE.txt"
  cp "$stage/LICENSE.txt" "$stage/typewriter-LICENSE.txt" "$stage/CLAP-LICENSES.txt" "$stage/expat-LICENSE.txt" "$docs/"* "$zip_top/"
  touch_tree "$zip_top"
  (cd "$zip_top" && find . -mindepth 1 | sed 's|^\./||' | sort | zip -X -q -9 "$out/$zipfile" -@)

  convert "$icon" -define icon:auto-resize=256,48,32,16 "$stage/murmora.ico"
  makensis -V2 -INPUTCHARSET UTF8 \
    "-DVERSION=$version" \
    "-DBUNDLE=$zip_top/Murmora.vst3" \
    "-DCLAP=$zip_top/Murmora.clap" \
    "-DDOCS=$zip_top" \
    "-DICON=$stage/murmora.ico" \
    "-DOUTFILE=$out/$installer" \
    "$packaging/windows/murmora.nsi" >"$stage/makensis.log" 2>&1 || { cat "$stage/makensis.log" >&2; fail "makensis failed"; }
fi

rm -rf "$stage"
made="$deb $tarball"
[ -z "$windows_dll" ] || made="$made $installer $zipfile"
(cd "$out" && sha256sum -- $made >SHA256SUMS)
echo "make-packages: Murmora $version in $out:"
(cd "$out" && ls -l -- $made SHA256SUMS | awk '{ printf "  %10d  %s\n", $5, $9 }')
