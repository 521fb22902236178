#!/bin/bash
# Checks the Debian package that `make package` built: its contents and dependencies, the menu
# entry, lintian with no error, and that the programs start from a scratch root it is unpacked to.
#   scripts/check-package.sh FOLDER_WITH_THE_DEB
set -euo pipefail
debs=("$1"/foliant_*.deb)
deb="${debs[0]}"
[ -f "$deb" ] || { echo "check-package: no foliant_*.deb in $1" >&2; exit 1; }
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

dpkg-deb --info "$deb"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/foliant usr/bin/foliant-cli usr/share/applications/foliant.desktop \
         usr/share/icons/hicolor/scalable/apps/foliant.svg \
         usr/share/icons/hicolor/16x16/apps/foliant.png usr/share/icons/hicolor/48x48/apps/foliant.png \
         usr/share/icons/hicolor/256x256/apps/foliant.png \
         usr/share/doc/foliant/guide.html usr/share/doc/foliant/example1.png \
         usr/share/doc/foliant/example4.png usr/share/doc/foliant/README.md \
         usr/share/doc/foliant/copyright usr/share/doc/foliant/changelog.Debian.gz; do
  [ -s "$root/$f" ] || fail "$f is missing"
done
[ -x "$root/usr/bin/foliant" ] && [ -x "$root/usr/bin/foliant-cli" ] || fail "the programs are not executable"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
case "$depends" in *libqt?widgets*) ;; *) fail "no Qt library among the dependencies" ;; esac
case "$depends" in *translations*-l10n*) ;; *) fail "Qt's translations are not a dependency" ;; esac
case "$depends" in *libc6*) ;; *) fail "the dependencies were not computed from the programs" ;; esac
case "$depends" in *libssl*) ;; *) fail "OpenSSL, loaded for SHA-256, is not a dependency" ;; esac

desktop-file-validate "$root/usr/share/applications/foliant.desktop"
grep -q '^Name\[ru\]=ФОЛИАНТ' "$root/usr/share/applications/foliant.desktop" || fail "no Russian name in the menu entry"

# The unpacked programs start (the libraries are the system's).
# The output is taken whole before it is searched: a grep -q at the end of a pipe stops reading at
# the first match, and the program writing into it would die of SIGPIPE (a failure under pipefail).
help="$(cd "$root" && ./usr/bin/foliant-cli --help)" || fail "foliant-cli --help failed"
grep -q 'foliant-cli prepare' <<<"$help" || fail "foliant-cli --help did not answer"
started="$(cd "$root" && QT_QPA_PLATFORM=offscreen FOLIANT_EXIT_AFTER_MS=0 XDG_RUNTIME_DIR="$root" ./usr/bin/foliant)" \
  || fail "foliant did not end normally"
grep -q 'foliant: running' <<<"$started" || fail "foliant did not start"

# Lintian refuses nothing as root but says so; errors fail the check, warnings are shown.
lintian --fail-on error --tag-display-limit 0 --allow-root "$deb"
echo "check-package: $(basename "$deb") is fine ($(stat -c %s "$deb") bytes)"
