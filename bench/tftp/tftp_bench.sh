#!/bin/sh
# Read transfers of this server against tftpd-hpa, in one run, on a loopback of
# a private network, everything pinned to CPU 0:
#   one fetch of a 33,553,919-byte file, and 50 parallel fetches of 1 MiB,
# by the same client (tftp-hpa, 512-byte blocks, no options), in paired runs;
# prints MB/s of each server (medians), the ratio ours/theirs, and the limit
# of a lock-step 516/4-byte UDP ping-pong on the same loopback.
# Usage: bench/tftp/tftp_bench.sh [BUILD_DIR] [PAIRS]   (as root)
set -eu
build=$(cd "${1:-build}" && pwd)
pairs=${2:-5}
if [ -z "${LANFEED_BENCH_INSIDE:-}" ]; then
    LANFEED_BENCH_INSIDE=1 exec unshare -n "$0" "$build" "$pairs"
fi
ip link set lo up
work=$(mktemp -d /tmp/lanfeed-tftp-bench-XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
server=
mkdir -p "$work/ours" "$work/theirs" "$work/out"
cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$work/ours/"
head -c 33553919 /dev/urandom > "$work/theirs/big.bin"
head -c 1048576 /dev/urandom > "$work/theirs/small.bin"
cp "$work/theirs/big.bin" "$work/theirs/small.bin" "$work/ours/"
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
    taskset -c 0 in.tftpd -L -s "$work/theirs" &
    server=$!
    wait_port
}
stop_server() { kill "$server"; wait "$server" 2>/dev/null || true; server=; wait_free; }

fetch() {  # fetch NAME OUT
    taskset -c 0 tftp 127.0.0.1 -m octet -c get "$1" "$2"
}
single() {  # prints MB/s of one fetch of big.bin
    t0=$(now); fetch big.bin "$work/out/big"; t1=$(now)
    cmp -s "$work/out/big" "$work/ours/big.bin" || { echo "big.bin differs" >&2; exit 1; }
    echo "$t0 $t1" | awk '{ printf "%.2f\n", 33553919 / ($2 - $1) / 1e6 }'
}
parallel() {  # prints MB/s of 50 fetches of small.bin at once
    t0=$(now)
    fetches=
    for i in $(seq 1 50); do fetch small.bin "$work/out/s$i" & fetches="$fetches $!"; done
    wait $fetches
    t1=$(now)
    for i in $(seq 1 50); do
        cmp -s "$work/out/s$i" "$work/ours/small.bin" || { echo "s$i differs" >&2; exit 1; }
    done
    echo "$t0 $t1" | awk '{ printf "%.2f\n", 50 * 1048576 / ($2 - $1) / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/ours.single"; : > "$work/theirs.single"; : > "$work/ours.par"; : > "$work/theirs.par"
for pair in $(seq 1 "$pairs"); do
    start_ours;   single >> "$work/ours.single";   parallel >> "$work/ours.par";   stop_server
    start_theirs; single >> "$work/theirs.single"; parallel >> "$work/theirs.par"; stop_server
done
: > "$work/ping"
for pair in $(seq 1 "$pairs"); do
    taskset -c 0 "$build/bench/udp_pingpong" 65535 | awk '{ print $2 }' >> "$work/ping"
done

os=$(median < "$work/ours.single"); ts=$(median < "$work/theirs.single")
op=$(median < "$work/ours.par");    tp=$(median < "$work/theirs.par")
pp=$(median < "$work/ping")
echo "TFTP read, 512-byte blocks, tftp-hpa client, CPU 0 only, medians of $pairs paired runs (MB/s)"
printf '%-34s %10s %10s %8s\n' "load" "lanfeed" "tftpd-hpa" "ratio"
printf '%-34s %10s %10s %8.2f\n' "1 x 33,553,919 bytes" "$os" "$ts" "$(echo "$os $ts" | awk '{ print $1 / $2 }')"
printf '%-34s %10s %10s %8.2f\n' "50 x 1 MiB in parallel" "$op" "$tp" "$(echo "$op $tp" | awk '{ print $1 / $2 }')"
printf '%-34s %10s\n' "lock-step UDP ping-pong limit" "$pp"
printf '%-34s %10.2f\n' "single fetch / ping-pong limit" "$(echo "$os $pp" | awk '{ print $1 / $2 }')"
