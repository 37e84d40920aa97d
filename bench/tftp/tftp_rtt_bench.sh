#!/bin/sh
# Read transfers over a network with delay, lanfeed against atftpd, in one run,
# on a loopback of a private network, everything pinned to CPU 0. This kernel
# has no netem: the client (tftp_rtt_client) waits the round-trip time before
# each ACK it sends, which is what a device on a real LAN looks like to the
# server. Rows, each in paired rounds (ours, theirs, ours, theirs ...), medians:
#   RTT 0.5 ms: lanfeed lock step (no options, 512-byte blocks), lanfeed and
#               atftpd with blksize 1468 and windowsize 16;
#   RTT 0:      lanfeed and atftpd with blksize 1468 and windowsize 16 and 64;
#   RTT 0.5 ms with 2 % of the DATA packets dropped at random (nftables in the
#               private network): lanfeed and atftpd, blksize 1468, windowsize 16.
# lanfeed runs with [tftp] options=1. atftpd is unpacked from its Debian
# package into the build directory (it conflicts with tftpd-hpa's package).
# Usage: bench/tftp/tftp_rtt_bench.sh [BUILD_DIR] [PAIRS]   (as root; needs the
# targets lanfeed, vizize_ze and tftp_rtt_client built)
set -eu
build=$(cd "${1:-build}" && pwd)
pairs=${2:-5}
atftpd_root="$build/bench/atftpd"
if [ ! -x "$atftpd_root/usr/sbin/atftpd" ]; then
    mkdir -p "$atftpd_root"
    (cd "$atftpd_root" && apt-get download atftpd >/dev/null 2>&1 && dpkg -x atftpd_*.deb .)
fi
if [ -z "${LANFEED_BENCH_INSIDE:-}" ]; then
    LANFEED_BENCH_INSIDE=1 exec unshare -n "$0" "$build" "$pairs"
fi
ip link set lo up
work=$(mktemp -d /tmp/lanfeed-rtt-bench-XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
server=
mkdir -p "$work/ours" "$work/theirs" "$work/out"
cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$work/ours/"
printf '[tftp]\noptions=1\n' > "$work/ours/lanfeed.ini"
small_size=1048576      # lock step at 0.5 ms: about a second and a half
large_size=33554432
head -c $small_size /dev/urandom > "$work/theirs/small.bin"
head -c $large_size /dev/urandom > "$work/theirs/large.bin"
cp "$work/theirs/small.bin" "$work/theirs/large.bin" "$work/ours/"
chmod -R a+rX "$work"

now() { date +%s.%N; }
port69_bound() { grep -q ':0045 ' /proc/net/udp; }
wait_port() { i=0; until port69_bound; do i=$((i+1)); [ $i -gt 200 ] && exit 1; sleep 0.05; done; }
wait_free() { while port69_bound; do sleep 0.05; done; }

start_ours() {
    (cd "$work/ours" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/out" \
        exec taskset -c 0 ./lanfeed >/dev/null 2>&1) &
    server=$!
    wait_port
}
start_theirs() {
    taskset -c 0 "$atftpd_root/usr/sbin/atftpd" --daemon --no-fork --user root --group root \
        --port 69 --logfile /dev/null "$work/theirs" &
    server=$!
    wait_port
}
stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; server=; wait_free; }

# lossy PERCENT: drops that share of the DATA packets (opcode 3) at random on
# the way in; 0 takes the rule away again.
lossy() {
    nft delete table netdev rtt_bench_loss 2>/dev/null || true
    [ "$1" = 0 ] && return
    nft -f - <<EOF
table netdev rtt_bench_loss {
  chain in { type filter hook ingress device lo priority 0;
    meta l4proto udp @th,64,16 3 numgen random mod 100 < $1 drop
  }
}
EOF
}

# fetch NAME SIZE RTT_US BLKSIZE WINDOWSIZE: prints MB/s of one fetch
fetch() {
    t0=$(now)
    taskset -c 0 "$build/bench/tftp_rtt_client" 127.0.0.1 "$1" "$work/out/f" "$3" "$4" "$5"
    t1=$(now)
    cmp -s "$work/out/f" "$work/ours/$1" || { echo "$1 differs" >&2; exit 1; }
    echo "$t0 $t1 $2" | awk '{ printf "%.2f\n", $3 / ($2 - $1) / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each load: a key, the file, its size, RTT in µs, blksize, windowsize, and
# the share of DATA packets lost in per cent.
loads="lockstep_500 small.bin $small_size 500 0 0 0
w16_500 large.bin $large_size 500 1468 16 0
w16_0 large.bin $large_size 0 1468 16 0
w64_0 large.bin $large_size 0 1468 64 0
w16_500_loss2 small.bin $small_size 500 1468 16 2"
for pair in $(seq 1 "$pairs"); do
    for kind in ours theirs; do
        start_$kind
        echo "$loads" | while read -r key name size rtt blksize window loss; do
            # atftpd's lock step is the same as everyone's; only ours is measured.
            [ "$key" = lockstep_500 ] && [ "$kind" = theirs ] && continue
            lossy "$loss"
            fetch "$name" "$size" "$rtt" "$blksize" "$window" >> "$work/$kind.$key"
            lossy 0
        done
        stop_server
    done
done

ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
lock=$(median < "$work/ours.lockstep_500")
echo "TFTP read over a simulated round trip, CPU 0 only, medians of $pairs paired rounds (MB/s)"
printf '%-46s %9s %9s %7s\n' "load" "lanfeed" "atftpd" "ratio"
printf '%-46s %9s %9s %7s\n' "RTT 0.5 ms, 512 lock step, 1 MiB" "$lock" "-" "-"
for key in w16_500 w16_0 w64_0 w16_500_loss2; do
    ours=$(median < "$work/ours.$key"); theirs=$(median < "$work/theirs.$key")
    case $key in
        w16_500) label="RTT 0.5 ms, blksize 1468, windowsize 16, 32 MiB"; w16=$ours ;;
        w16_0) label="RTT 0, blksize 1468, windowsize 16, 32 MiB" ;;
        w64_0) label="RTT 0, blksize 1468, windowsize 64, 32 MiB" ;;
        w16_500_loss2) label="RTT 0.5 ms, 2 % DATA lost, w16, 1 MiB" ;;
    esac
    printf '%-46s %9s %9s %7s\n' "$label" "$ours" "$theirs" "$(ratio "$ours" "$theirs")"
done
echo "lanfeed windowed / lanfeed lock step at RTT 0.5 ms: $(ratio "$w16" "$lock")"
