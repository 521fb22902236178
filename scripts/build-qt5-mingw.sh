#!/bin/bash
# Builds the static Qt 5.15 that the Windows build links against: qtbase (Core, Gui, Widgets,
# Test and the Windows platform plugin) cross-compiled for 64-bit Windows with Debian's MinGW-w64
# (posix threads), from Debian's own source package qtbase-opensource-src. About 25 minutes on
# 2 cores; done once per machine, never in CI.
#
#   scripts/build-qt5-mingw.sh [PREFIX [WORKDIR]]
#
# PREFIX defaults to $FOLIANT_QT_MINGW, else ${XDG_CACHE_HOME:-~/.cache}/foliant/qt5-mingw64, the
# folder that cmake/toolchain-mingw64.cmake looks in. WORKDIR (the unpacked source and the build)
# defaults to a fresh temporary folder, removed at the end. Needs g++-mingw-w64-x86-64-posix,
# gcc-mingw-w64-x86-64-posix and mingw-w64-tools (`make deps`), and Debian's package sources.
set -euo pipefail
if [ -n "${CI:-}" ]; then
  echo "build-qt5-mingw.sh: not in CI (it takes half an hour); CI uses the prebuilt ../shared/qt5-mingw64" >&2
  exit 1
fi
prefix="${1:-${FOLIANT_QT_MINGW:-${XDG_CACHE_HOME:-$HOME/.cache}/foliant/qt5-mingw64}}"
case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac
if [ -n "${2:-}" ]; then
  work="$2"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/bin" "$work/apt/lists/partial" "$work/apt/parts" "$work/src" "$prefix"

# Qt's configure calls the unversioned compiler names: point them at the posix-thread ones.
for t in gcc g++ cpp; do ln -sf "/usr/bin/x86_64-w64-mingw32-$t-posix" "$work/bin/x86_64-w64-mingw32-$t"; done
export PATH="$work/bin:$PATH"

# The source package through a private apt configuration, leaving the system's sources alone.
cat > "$work/apt/parts/src.sources" <<S
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
S
O=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/parts" -o "Dir::State::Lists=$work/apt/lists")
apt-get "${O[@]}" update -q
cd "$work/src"
apt-get "${O[@]}" source --download-only qtbase-opensource-src
tar xJf qtbase-opensource-src_*.orig.tar.xz
cd qtbase-everywhere-src-*

# Debian's source lacks wintab.h, hence no tablet events. No ICU: QCollator uses Windows' own
# collation. -static-runtime: no DLL of the compiler's run time.
./configure -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
  -prefix "$prefix" -static -static-runtime -release -opensource -confirm-license \
  -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-tabletevent \
  -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype
make -j"$(nproc)"
make install
echo "Static Qt for MinGW-w64 in $prefix"
