#!/usr/bin/env bash
# Checks a built Debian package of the app: its control data (dependencies computed, not a
# sanitizer in sight), its contents, lintian's verdict where lintian is installed, and that it
# installs into a throw-away root from which "kindrel --version" runs.
#   check_package.sh [PACKAGE.deb]   (or KINDREL_PACKAGE_DEB; scripts/package passes it)
# Exits 77 (skipped) when there is no package to check or no dpkg-deb to read it.
set -euo pipefail
deb=${1:-${KINDREL_PACKAGE_DEB:-}}
if [ -z "$deb" ]; then
    echo "SKIPPED: no package to check; scripts/package builds one and runs this check on it"
    exit 77
fi
if ! command -v dpkg-deb >/dev/null; then
    echo "SKIPPED: dpkg-deb is not installed (Debian package dpkg)"
    exit 77
fi
[ -f "$deb" ] || { echo "FAIL: no such package: $deb" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/kindrel-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

dpkg-deb --info "$deb" | tee "$work/info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kindrel ] || fail "the package is not named kindrel"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6network6 libqt6dbus6; do
    grep -q "\b$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q -e libasan -e libubsan <<<"$depends" && fail "a sanitizer build was packaged: $depends"

dpkg-deb --contents "$deb" | tee "$work/contents"
paths=$(awk '{print $NF}' "$work/contents")
version=$(field Version)
id=$(sed -n 's|^\./usr/share/applications/\(.*\)\.desktop$|\1|p' <<<"$paths")
[ -n "$id" ] || fail "no desktop entry in the package"
for path in ./usr/bin/kindrel "./usr/share/metainfo/$id.metainfo.xml" \
    ./usr/share/doc/kindrel/copyright ./usr/share/doc/kindrel/changelog.Debian.gz \
    "./usr/share/icons/hicolor/scalable/apps/$id.svg" "./usr/share/icons/hicolor/48x48/apps/$id.png"; do
    grep -qx -- "$path" <<<"$paths" || fail "the package lacks $path"
done
grep -q -e kindrel-daemon-sim -e kindrel-backend-sim -e kindrel-demo-pair <<<"$paths" \
    && fail "the package carries a demo tool"
grep -q '^\./usr/local' <<<"$paths" && fail "the package installs under /usr/local"
awk '$2 != "root/root" {bad = 1; print "not owned by root: " $NF} END {exit bad}' "$work/contents" \
    || fail "files not owned by root"

if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" || fail "lintian reports errors"
else
    echo "lintian is not installed: its check is left out"
fi

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The root has none of the libraries: --force-all installs anyway, and the binary runs with this
# machine's libraries.
dpkg --root="$root" --log=/dev/null --force-all -i "$deb" >"$work/dpkg.out" 2>&1 \
    || { cat "$work/dpkg.out" >&2; fail "dpkg could not install the package"; }
dpkg --root="$root" -s kindrel | grep -qx "Status: install ok installed" || fail "dpkg did not install it"
output=$("$root/usr/bin/kindrel" --version)
echo "$output"
grep -q "^Kindrel ${version%%-*} " <<<"$output" || fail "kindrel --version said: $output"
echo "package OK: $deb"
