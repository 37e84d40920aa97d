#!/bin/sh
# Takes the README's screenshots of the real program under Xvfb, inside a
# network of its own so that no datagram leaves the machine: the main window
# and the settings dialog with the English library (main-window.png,
# settings-dialog.png) and with the German one (main-window-de.png,
# settings-dialog-de.png).
# Usage (as root): docs/take_screenshots.sh BUILD_DIR
# Needs: xvfb, xdotool, imagemagick, tftp-hpa, python3, iproute2.
set -eu
build=$(cd "${1:?build directory}" && pwd)
docs=$(cd "$(dirname "$0")" && pwd)

if [ "${LANFEED_SHOT_INNER:-}" != 1 ]; then
    export LANFEED_SHOT_INNER=1
    # A mount namespace too: the program runs from /srv/lanfeed on a tmpfs
    # that only this run sees.
    exec unshare -n -m --propagation private sh -c \
        "ip link set lo up; mount -t tmpfs lanfeed /srv; xvfb-run -a -s '-screen 0 1024x768x24' sh '$0' '$build'"
fi

work=/srv/lanfeed
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT

# A small LAN of this namespace's own, on its loopback: the server and three
# devices.
ip addr add 192.168.10.5/24 dev lo
for n in 21 22 23; do ip addr add 192.168.10.$n/32 dev lo; done
server=192.168.10.5
devices="192.168.10.21 192.168.10.22 192.168.10.23"

# shoot SUFFIX LIBRARY SETTINGS_CAPTION SETTINGS_KEY: one run of the program
# with LIBRARY, and the main window and the settings dialog as
# main-window$SUFFIX.png and settings-dialog$SUFFIX.png.
shoot() {
    suffix=$1 library=$2 caption=$3 key=$4
    rm -rf "$work"
    mkdir -p "$work"
    cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$build/bin/vizize_de.dll" "$work/"
    printf '[lang]\nrc=%s\n' "$library" >"$work/lanfeed.ini"
    head -c 1048576 /dev/urandom >"$work/firmware.bin"
    head -c 20000 /dev/urandom >"$work/boot.cfg"
    head -c 4096 /dev/urandom >"$work/imgfile.bin"

    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb "$work/lanfeed" >"$work/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        grep -q ':0045 ' /proc/net/udp && break
        sleep 0.1
    done

    (
        cd "$work"
        tftp "$server" -m octet -c get boot.cfg got-boot.cfg
        tftp "$server" -m octet -c get firmware.bin got-firmware.bin
        tftp "$server" -m octet -c get missing.bin got-missing.bin >/dev/null 2>&1 || true
    )
    python3 - "$server" $devices <<'PY'
import socket, struct, sys
server, devices = sys.argv[1], sys.argv[2:]
def send(source, kind, value=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((source, 0))
    s.settimeout(2)
    s.sendto(b"MVRT" + struct.pack("<Ii", kind, value) + bytes(8), (server, 9978))
    if kind == 0:
        try:
            s.recvfrom(64)
        except OSError:
            pass
    s.close()
for i, device in enumerate(devices):
    send(device, 0)
    send(device, 1)
    send(device, 8, 40 + 30 * i)
send(devices[0], 2)
send(devices[0], 6)
send(devices[-1], 9, 3)
PY
    sleep 1

    main=$(xdotool search --sync --onlyvisible --name "Veltrona TFTP Server" | head -1)
    import -window "$main" "$docs/main-window$suffix.png"

    # Options > Settings, as a user opens it; the shot shows the dialog over
    # the main window.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool windowfocus --sync "$main"
    xdotool key alt+o
    sleep 0.5
    xdotool key "$key"
    xdotool search --sync --onlyvisible --name "^$caption\$" >/dev/null
    sleep 0.5
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$docs/settings-dialog$suffix.png"
    xdotool key Escape
    sleep 0.3
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
}

shoot "" vizize_ze.dll Settings s
shoot -de vizize_de.dll Einstellungen e
