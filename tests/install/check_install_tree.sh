#!/usr/bin/env bash
# Installs the built tree as a package would (cmake --install into a throw-away root, prefix
# /usr) and checks what a desktop and a packager see: exactly the expected files, validated
# desktop entry and AppStream metadata, icons of the right sizes, a binary that runs and that
# makes its login item from the installed desktop entry.
#   check_install_tree.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3

work=$(mktemp -d /tmp/kindrel-install-XXXXXX)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
entry=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml
sizes=(16 24 32 48 64 128 256)

# Exactly these files: nothing missing, and the simulators stay out of a default install.
expected=(
    "bin/kindrel"
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    "share/icons/hicolor/scalable/status/$id-MenuBarIcon-symbolic.svg"
    "share/icons/hicolor/scalable/status/$id-MenuBarIconOff-symbolic.svg"
)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$usr" && find . -type f | sed 's|^\./||' | sort) \
    || fail "the installed files differ from the expected list (< expected, > installed)"
[ -x "$usr/bin/kindrel" ] || fail "bin/kindrel is not executable"

desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed tree"

# One id ties the entry, its icon and the metadata together; the entry runs the installed binary.
grep -qx "Icon=$id" "$entry" || fail "the desktop entry's Icon is not $id"
exec_name=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$usr/bin/$exec_name" ] || fail "the desktop entry's Exec ($exec_name) is not in bin/"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "the metadata does not launch $id.desktop"
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$newest" = "$version" ] || fail "the newest release in the metadata is $newest, the project is $version"

for size in "${sizes[@]}"; do
    file "$usr/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size," \
        || fail "the ${size}x${size} icon is not a $size x $size PNG"
done

# The tray's symbolic icons render and take the theme's colour: no fixed black is left, and no
# stroke, which hosts that tint symbolic icons would not recolour.
for glyph in MenuBarIcon MenuBarIconOff; do
    svg=$usr/share/icons/hicolor/scalable/status/$id-$glyph-symbolic.svg
    rsvg-convert "$svg" >/dev/null || fail "$svg does not render"
    ! grep -q -e '#000000' -e 'stroke=' "$svg" || fail "$svg has a fixed colour or a stroke"
    grep -q 'fill="currentColor"' "$svg" || fail "$svg does not take the theme's colour"
done

# The demo component installs the simulators when asked for.
DESTDIR=$work/demo cmake --install "$build" --prefix /usr --component demo >/dev/null
for tool in kindrel-daemon-sim kindrel-backend-sim kindrel-demo-pair; do
    [ -x "$work/demo/usr/bin/$tool" ] || fail "--component demo did not install $tool"
done

"$usr/bin/kindrel" --version | grep -q "^Kindrel $version " || fail "the installed kindrel --version"

# Started from the installed tree, the app makes its login item from the installed entry (marked
# here so that it cannot be mistaken for the copy compiled into the binary).
echo "X-Kindrel-Installed=marked" >> "$entry"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen KINDREL_DAEMON_SOCKET=$work/no-daemon.sock \
    KINDREL_BACKEND_URL=http://127.0.0.1:9 "$usr/bin/kindrel" >"$work/app.log" 2>&1 &
app_pid=$!
autostart=$XDG_CONFIG_HOME/autostart/$id.desktop
for _ in $(seq 200); do [ -s "$autostart" ] && break; sleep 0.1; done
[ -s "$autostart" ] || { cat "$work/app.log" >&2; fail "no login item at $autostart"; }
grep -qx "Exec=\"$usr/bin/kindrel\"" "$autostart" || fail "the login item does not start $usr/bin/kindrel"
grep -qx "X-GNOME-Autostart-enabled=true" "$autostart" || fail "the login item is not enabled"
diff <(grep -v '^Exec=' "$entry") <(grep -v -e '^Exec=' -e '^X-GNOME-Autostart-enabled=' "$autostart") \
    || fail "the login item is not the installed desktop entry (< entry, > login item)"
desktop-file-validate "$autostart" || fail "desktop-file-validate rejects the login item"
echo "installed tree OK"
