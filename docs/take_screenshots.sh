#!/bin/sh
# Takes the README's screenshots of the real program under Xvfb, inside a
# network of its own so that no datagram leaves the machine: the main window
# and the settings dialog with the English library (main-window.png,
# settings-dialog.png) and with the German one (main-window-de.png,
# settings-dialog-de.png), and the transfers pane with several devices
# fetching and saving at once (transfers-pane.png).
# Usage (as root): docs/take_screenshots.sh BUILD_DIR [transfers]
#   (with "transfers", only the shot of the pane is taken)
# Needs: xvfb, xdotool, imagemagick, tftp-hpa, python3, iproute2.
set -eu
build=$(cd "${1:?build directory}" && pwd)
only=${2:-}
docs=$(cd "$(dirname "$0")" && pwd)

if [ "${LANFEED_SHOT_INNER:-}" != 1 ]; then
    export LANFEED_SHOT_INNER=1
    # A mount namespace too: the program runs from /srv/lanfeed on a tmpfs
    # that only this run sees.
    exec unshare -n -m --propagation private sh -c \
        "ip link set lo up; mount -t tmpfs lanfeed /srv; xvfb-run -a -s '-screen 0 1024x768x24' sh '$0' '$build' '$only'"
fi

work=/srv/lanfeed
served=/srv/served
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT

# A small LAN of this namespace's own, on its loopback: the server and three
# devices.
ip addr add 192.168.10.5/24 dev lo
for n in 21 22 23 24 25 26 27; do ip addr add 192.168.10.$n/32 dev lo; done
server=192.168.10.5
devices="192.168.10.21 192.168.10.22 192.168.10.23"

# Starts the program in $work on the X server, its profile in $work/config,
# and waits until it has port 69.
start_program() {
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb "$work/lanfeed" >"$work/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        grep -q ':0045 ' /proc/net/udp && break
        sleep 0.1
    done
}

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

    start_program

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

# The transfers pane, switched on in the profile as Options > Transfers
# leaves it, while devices fetch at the pace of slow links, one waits to
# answer the options, one gives up with an ERROR, and one saves a backup.
shoot_transfers() {
    rm -rf "$work" "$served"
    mkdir -p "$work/config" "$served"
    cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$work/"
    # Uploads go into a folder of their own: the program's folder takes none.
    printf '[tftp]\noptions=1\nuploads=1\nfolder=%s\n' "$served" >"$work/lanfeed.ini"
    printf '[Settings]\nTransfers=1\n' >"$work/config/lanfeed.ini"
    head -c 4194304 /dev/urandom >"$served/firmware.bin"
    head -c 1572864 /dev/urandom >"$served/rescue.img"
    head -c 20000 /dev/urandom >"$served/boot.cfg"

    start_program
    main=$(xdotool search --sync --onlyvisible --name "Veltrona TFTP Server" | head -1)
    xdotool windowsize --sync "$main" 960 600
    (cd "$work" && tftp "$server" -m octet -c get boot.cfg got-boot.cfg)

    python3 - "$server" <<'PY' &
import socket, struct, threading, time, sys
server = sys.argv[1]

def options(**pairs):
    return b"".join(k.encode() + b"\0" + str(v).encode() + b"\0" for k, v in pairs.items())

def fetch(source, name, pause, opts=b"", error_after=None, answer_oack=True):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((source, 0))
    s.settimeout(3)
    s.sendto(b"\0\1" + name.encode() + b"\0octet\0" + opts, (server, 69))
    blksize = 512
    while True:
        try:
            packet, peer = s.recvfrom(70000)
        except OSError:
            return
        opcode, number = struct.unpack("!HH", packet[:4])
        if opcode == 6:
            if not answer_oack:
                time.sleep(30)
                return
            fields = packet[2:].split(b"\0")
            for key, value in zip(fields[::2], fields[1::2]):
                if key.lower() == b"blksize":
                    blksize = int(value)
            s.sendto(b"\0\4\0\0", peer)
            continue
        if opcode != 3:
            return
        if error_after is not None and number >= error_after:
            s.sendto(b"\0\5\0\0checksum wrong\0", peer)
            return
        time.sleep(pause)
        s.sendto(b"\0\4" + packet[2:4], peer)
        if len(packet) - 4 < blksize:
            return

def put(source, name, size, pause):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((source, 0))
    s.settimeout(3)
    s.sendto(b"\0\2" + name.encode() + b"\0octet\0" + options(tsize=size), (server, 69))
    packet, peer = s.recvfrom(1000)
    sent, number = 0, 0
    while True:
        number += 1
        chunk = min(512, size - sent)
        s.sendto(struct.pack("!HH", 3, number & 0xFFFF) + b"x" * chunk, peer)
        sent += chunk
        s.recvfrom(1000)
        if chunk < 512:
            return
        time.sleep(pause)

jobs = [
    ("192.168.10.21", lambda a: fetch(a, "firmware.bin", 0.004)),
    ("192.168.10.22", lambda a: fetch(a, "firmware.bin", 0.010)),
    ("192.168.10.23", lambda a: fetch(a, "rescue.img", 0.020, options(blksize=1428, tsize=0))),
    ("192.168.10.24", lambda a: fetch(a, "firmware.bin", 0.002, error_after=300)),
    ("192.168.10.25", lambda a: fetch(a, "rescue.img", 0.0, options(blksize=1428, tsize=0), answer_oack=False)),
    ("192.168.10.26", lambda a: put(a, "backups-sw26.cfg", 600000, 0.008)),
    ("192.168.10.27", lambda a: fetch(a, "firmware.bin", 0.030)),
]
threads = [threading.Thread(target=job, args=(address,), daemon=True) for address, job in jobs]
for thread in threads:
    thread.start()
time.sleep(40)
PY
    devices_pid=$!
    sleep 3.5
    import -window "$main" "$docs/transfers-pane.png"
    kill "$devices_pid" 2>/dev/null || true
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
}

if [ "$only" = transfers ]; then
    shoot_transfers
    exit 0
fi
shoot "" vizize_ze.dll Settings s
shoot -de vizize_de.dll Einstellungen e
shoot_transfers
