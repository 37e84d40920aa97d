#!/bin/sh
# One 33,553,919-byte fetch over IPv6 (::1) beside the same over IPv4
# (127.0.0.1), lock step (no options, 512-byte blocks) and windowed (blksize
# 1468, windowsize 16), by tftp_rtt_client with no wait before its ACKs, on
# the loopback of a network of its own, everything pinned to CPU 0. Servers,
# in rounds (each started afresh once a round):
#   lanfeed with IPv6 switched off (options on): IPv4 only;
#   lanfeed with IPv6 switched on (options on): IPv4 and IPv6;
#   tftpd-hpa (in.tftpd -L): IPv4 and IPv6 (it answers no windowsize, so its
#   windowed rows are lock step with 1468-byte blocks).
# Prints the medians in MB/s and the ratios: IPv6 to IPv4 for lanfeed, IPv4
# with the switch on to off, and lanfeed to tftpd-hpa over IPv6.
# Usage: bench/tftp/tftp_ipv6_bench.sh [BUILD_DIR] [ROUNDS]   (as root; needs
# the targets lanfeed, vizize_ze and tftp_rtt_client built, and tftpd-hpa)
set -eu
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
if [ -z "${LANFEED_BENCH_INSIDE:-}" ]; then
    LANFEED_BENCH_INSIDE=1 exec unshare -n "$0" "$build" "$rounds"
fi
ip link set lo up
work=$(mktemp -d /tmp/lanfeed-ipv6-bench-XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
server=
size=33553919
mkdir -p "$work/off" "$work/on" "$work/theirs" "$work/out"
head -c $size /dev/urandom > "$work/theirs/big.bin"
for kind in off on; do
    cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$work/theirs/big.bin" "$work/$kind/"
done
printf '[tftp]\noptions=1\n' > "$work/off/lanfeed.ini"
printf '[tftp]\noptions=1\nipv6=1\n' > "$work/on/lanfeed.ini"
chmod -R a+rX "$work"

now() { date +%s.%N; }
listening() { ss -Hnuln 'sport = :69' | grep -c . || true; }
wait_ports() {  # wait_ports COUNT: until COUNT sockets listen on port 69
    i=0
    until [ "$(listening)" -ge "$1" ]; do
        i=$((i+1)); [ $i -gt 200 ] && { echo "port 69 never opened" >&2; exit 1; }
        sleep 0.05
    done
}
wait_free() { while [ "$(listening)" -gt 0 ]; do sleep 0.05; done; }

start_off() {
    (cd "$work/off" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/out" \
        exec taskset -c 0 ./lanfeed >/dev/null 2>&1) &
    server=$!
    wait_ports 1
}
start_on() {
    (cd "$work/on" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/out" \
        exec taskset -c 0 ./lanfeed >/dev/null 2>&1) &
    server=$!
    wait_ports 2
}
start_theirs() {
    taskset -c 0 in.tftpd -L -s "$work/theirs" &
    server=$!
    wait_ports 1
}
stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; server=; wait_free; }

fetch() {  # fetch ADDRESS BLKSIZE WINDOWSIZE: prints MB/s
    t0=$(now)
    taskset -c 0 "$build/bench/tftp_rtt_client" "$1" big.bin "$work/out/f" 0 "$2" "$3"
    t1=$(now)
    cmp -s "$work/out/f" "$work/theirs/big.bin" || { echo "big.bin differs ($1)" >&2; exit 1; }
    echo "$t0 $t1" | awk -v size=$size '{ printf "%.1f\n", size / ($2 - $1) / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }

loads="lock:0:0 window:1468:16"
for round in $(seq 1 "$rounds"); do
    for kind in off on theirs; do
        start_$kind
        for load in $loads; do
            name=${load%%:*}; rest=${load#*:}; blksize=${rest%%:*}; window=${rest#*:}
            fetch 127.0.0.1 "$blksize" "$window" >> "$work/$kind.v4.$name"
            if [ "$kind" != off ]; then
                fetch ::1 "$blksize" "$window" >> "$work/$kind.v6.$name"
            fi
        done
        stop_server
    done
done

echo "TFTP read of $size bytes, RTT 0, CPU 0 only, medians of $rounds rounds (MB/s)"
printf '%-28s %9s %9s %9s %9s %9s %7s %7s %7s\n' "load" "v4 off" "v4 on" "v6 on" \
    "hpa v4" "hpa v6" "v6/v4" "on/off" "v6/hpa"
for load in $loads; do
    name=${load%%:*}
    off4=$(median < "$work/off.v4.$name"); on4=$(median < "$work/on.v4.$name")
    on6=$(median < "$work/on.v6.$name")
    hpa4=$(median < "$work/theirs.v4.$name"); hpa6=$(median < "$work/theirs.v6.$name")
    label=$([ "$name" = lock ] && echo "lock step, 512" || echo "blksize 1468, windowsize 16")
    printf '%-28s %9s %9s %9s %9s %9s %7s %7s %7s\n' "$label" "$off4" "$on4" "$on6" "$hpa4" \
        "$hpa6" "$(ratio "$on6" "$on4")" "$(ratio "$on4" "$off4")" "$(ratio "$on6" "$hpa6")"
done
