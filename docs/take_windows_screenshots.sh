#!/usr/bin/env bash
# Takes the screenshots of lanfeed.exe under Wine on Xvfb, in Wine's virtual
# desktop and a network of its own: the main window with log lines
# (windows-main-window.png), the settings dialog (windows-settings-dialog.png)
# and the transfers pane while two fetches run (windows-transfers-pane.png).
# Usage (as root): docs/take_windows_screenshots.sh [BUILD_WIN_DIR]
# Needs: wine, xvfb, imagemagick, tftp-hpa, curl, iproute2 (build-win/ from
# tools/build-windows.sh).
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$docs/../build-win}" && pwd)

if [ "${LANFEED_SHOT_INNER:-}" != 1 ]; then
    export LANFEED_SHOT_INNER=1
    exec unshare --net -- xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi
ip link set lo up

work=$(mktemp -d "${TMPDIR:-/tmp}/lanfeed-shots.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEPATH=
export WINEDLLOVERRIDES="mscoree,mshtml="
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$WINEPREFIX"
wine wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
# The desktop is made when the session starts: a new one, kept running
# between the programs, takes the setting.
wineserver -w
wineserver -p
probe() { wine "$build/test-tools/window_probe.exe" "$@" >/dev/null; }
# The window stands at the desktop's top-left corner, 600 x 400.
shot() { sleep 1; import -window root -crop "${2:-600x400}+0+0" +repage "$docs/$1"; }

app=$work/lanfeed
mkdir -p "$app" "$work/fetched"
cp "$build/bin/lanfeed.exe" "$build"/bin/vizize_*.dll "$app/"
head -c 200000 /dev/urandom >"$app/boot.img"
head -c 40000000 /dev/urandom >"$app/debian-12-arm64-rootfs.img"
(cd "$app" && exec wine ./lanfeed.exe >/dev/null 2>&1) &
probe main 60
for _ in $(seq 40); do
    (cd "$work/fetched" && timeout 5 tftp -m binary 127.0.0.1 -c get boot.img) >/dev/null 2>&1
    cmp -s "$app/boot.img" "$work/fetched/boot.img" && break
    sleep 0.5
done
curl -s tftp://127.0.0.1/missing.bin -o /dev/null || true
shot windows-main-window.png

probe command 10 0x8003  # Options > Settings
shot windows-settings-dialog.png 660x400
probe press 10 2 Settings

probe command 10 0x8004  # Options > Transfers
curl -s tftp://127.0.0.1/debian-12-arm64-rootfs.img -o "$work/fetched/a.img" &
first=$!
curl -s --tftp-blksize 1428 tftp://127.0.0.1/debian-12-arm64-rootfs.img -o "$work/fetched/b.img" &
second=$!
sleep 3
shot windows-transfers-pane.png
wait "$first" "$second" || true
probe close 20
echo "screenshots written to $docs"
