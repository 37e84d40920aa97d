#!/bin/sh
# Uploads (write requests) of a file into a folder on the machine's disk (not a
# tmpfs): lanfeed against tftpd-hpa (in.tftpd -c, which may create files) and
# atftpd, in one run, on a loopback of a private network, everything pinned to
# CPU 0. The client (tftp_put_rtt_client) waits the round-trip time before
# each window of DATA it sends after an ACK, which is what a device on a real
# LAN looks like to the server. Each upload goes to a new name; the file is
# removed after it has been compared. Rows, in paired rounds (lanfeed,
# tftpd-hpa, atftpd, lanfeed ...), medians in MB/s:
#   RTT 0:      lock step (no options, 512-byte blocks) and blksize 1468 with
#               windowsize 16, 64 MiB;
#   RTT 0.5 ms: the same; lock step with 4 MiB (64 MiB would take a minute a
#               round), windowed with 64 MiB.
# A server that does not answer windowsize sends its OACK without it: the
# client then goes in lock step with the larger blocks.
# Last, what fsync costs on that disk: 64 MiB written, then fsync timed.
# lanfeed runs with [tftp] uploads=1 and options=1; it syncs the file and its
# folder before it names the file.
# Usage: bench/tftp/tftp_upload_bench.sh [BUILD_DIR] [PAIRS] [DISK_DIR]
#   (as root; needs the targets lanfeed, vizize_ze and tftp_put_rtt_client;
#   DISK_DIR, default /var/tmp, is where the uploads land)
set -eu
build=$(cd "${1:-build}" && pwd)
pairs=${2:-3}
disk=${3:-/var/tmp}
atftpd_root="$build/bench/atftpd"
if [ ! -x "$atftpd_root/usr/sbin/atftpd" ]; then
    mkdir -p "$atftpd_root"
    (cd "$atftpd_root" && apt-get download atftpd >/dev/null 2>&1 && dpkg -x atftpd_*.deb .)
fi
if [ -z "${LANFEED_BENCH_INSIDE:-}" ]; then
    LANFEED_BENCH_INSIDE=1 exec unshare -n "$0" "$build" "$pairs" "$disk"
fi
ip link set lo up
work=$(mktemp -d "$disk/lanfeed-upload-bench-XXXXXX")
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
server=
mkdir -p "$work/ours" "$work/hpa" "$work/atftpd" "$work/out" "$work/src"
cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$work/ours/"
printf '[tftp]\nuploads=1\noptions=1\n' > "$work/ours/lanfeed.ini"
large_size=67108864
small_size=4194304
head -c $large_size /dev/urandom > "$work/src/large.bin"
head -c $small_size /dev/urandom > "$work/src/small.bin"
chmod -R a+rwX "$work"
echo "uploads land in $work ($(df --output=fstype "$work" | tail -1))"

now() { date +%s.%N; }
port69_bound() { grep -q ':0045 ' /proc/net/udp; }
wait_port() { i=0; until port69_bound; do i=$((i+1)); [ $i -gt 200 ] && exit 1; sleep 0.05; done; }
wait_free() { while port69_bound; do sleep 0.05; done; }

start_ours() {
    (cd "$work/ours" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/out" \
        exec taskset -c 0 ./lanfeed >/dev/null 2>&1) &
    server=$!
    dir="$work/ours"
    wait_port
}
start_hpa() {
    taskset -c 0 in.tftpd -L -c -s "$work/hpa" &
    server=$!
    dir="$work/hpa"
    wait_port
}
start_atftpd() {
    taskset -c 0 "$atftpd_root/usr/sbin/atftpd" --daemon --no-fork --user root --group root \
        --port 69 --logfile /dev/null "$work/atftpd" &
    server=$!
    dir="$work/atftpd"
    wait_port
}
stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; server=; wait_free; }

# put SOURCE SIZE RTT_US BLKSIZE WINDOWSIZE: prints MB/s of one upload
count=0
put() {
    count=$((count + 1))
    name="up$count.bin"
    t0=$(now)
    taskset -c 0 "$build/bench/tftp_put_rtt_client" 127.0.0.1 "$work/src/$1" "$name" "$3" "$4" "$5"
    t1=$(now)
    cmp -s "$dir/$name" "$work/src/$1" || { echo "$name differs on $kind" >&2; exit 1; }
    rm -f "$dir/$name"
    echo "$t0 $t1 $2" | awk '{ printf "%.2f\n", $3 / ($2 - $1) / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

loads="lock_0 large.bin $large_size 0 0 0
w16_0 large.bin $large_size 0 1468 16
lock_500 small.bin $small_size 500 0 0
w16_500 large.bin $large_size 500 1468 16"
for pair in $(seq 1 "$pairs"); do
    for kind in ours hpa atftpd; do
        start_$kind
        echo "$loads" | while read -r key source size rtt blksize window; do
            put "$source" "$size" "$rtt" "$blksize" "$window" >> "$work/$kind.$key"
        done
        stop_server
    done
done

ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
echo "TFTP upload to $(df --output=fstype "$work" | tail -1), CPU 0 only, medians of $pairs paired rounds (MB/s)"
printf '%-44s %8s %9s %8s %9s %9s\n' "load" "lanfeed" "tftpd-hpa" "atftpd" "/tftpd-hpa" "/atftpd"
for key in lock_0 w16_0 lock_500 w16_500; do
    ours=$(median < "$work/ours.$key")
    hpa=$(median < "$work/hpa.$key")
    atftpd=$(median < "$work/atftpd.$key")
    case $key in
        lock_0) label="RTT 0, 512 lock step, 64 MiB" ;;
        w16_0) label="RTT 0, blksize 1468, windowsize 16, 64 MiB" ;;
        lock_500) label="RTT 0.5 ms, 512 lock step, 4 MiB" ;;
        w16_500) label="RTT 0.5 ms, blksize 1468, windowsize 16, 64 MiB" ;;
    esac
    printf '%-44s %8s %9s %8s %9s %9s\n' "$label" "$ours" "$hpa" "$atftpd" \
        "$(ratio "$ours" "$hpa")" "$(ratio "$ours" "$atftpd")"
done

# What the sync before naming costs: 64 MiB written to the same disk, then
# fsync of the file and of its folder timed, median of 5.
python3 - "$work/out" <<'PY'
import os, sys, time, statistics
folder = sys.argv[1]
data = os.urandom(64 << 20)
times = []
for i in range(5):
    path = os.path.join(folder, "sync%d.bin" % i)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, data)
    t0 = time.monotonic()
    os.fsync(fd)
    d = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(d)
    times.append(time.monotonic() - t0)
    os.close(d)
    os.close(fd)
    os.unlink(path)
print("fsync of a freshly written 64 MiB file and its folder: median %.3f s (min %.3f, max %.3f)"
      % (statistics.median(times), min(times), max(times)))
PY
