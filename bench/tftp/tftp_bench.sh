#!/bin/sh
# Read transfers of this server against tftpd-hpa, in one run, on a loopback of
# a private network, everything pinned to CPU 0:
#   one fetch of a 33,553,919-byte file, and 50 parallel fetches of 1 MiB,
# by the same client (tftp-hpa, 512-byte blocks, no options), in paired runs;
# then the same loads by a minimal client of ours (tftp_raw_client: one recv
# and one send per block, data written in large pieces), which leaves the
# servers' own cost per block standing out of the client's;
# prints MB/s of each server (medians), the ratio ours/theirs, and the limit
# of a lock-step 516/4-byte UDP ping-pong on the same loopback, between two
# threads of one process and between two processes (as client and server are).
# Usage: bench/tftp/tftp_bench.sh [BUILD_DIR] [PAIRS]   (as root; needs the
# targets lanfeed, vizize_ze, udp_pingpong and tftp_raw_client built)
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

client=hpa
fetch() {  # fetch NAME OUT, with the client $client
    if [ "$client" = raw ]; then
        taskset -c 0 "$build/bench/tftp_raw_client" 127.0.0.1 "$1" "$2"
    else
        taskset -c 0 tftp 127.0.0.1 -m octet -c get "$1" "$2"
    fi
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

for c in hpa raw; do
    for f in ours.single theirs.single ours.par theirs.par; do : > "$work/$c.$f"; done
done
for pair in $(seq 1 "$pairs"); do
    for server_kind in ours theirs; do
        start_$server_kind
        for client in hpa raw; do
            single >> "$work/$client.$server_kind.single"
            parallel >> "$work/$client.$server_kind.par"
        done
        stop_server
    done
done
: > "$work/ping"; : > "$work/ping.processes"
for pair in $(seq 1 "$pairs"); do
    taskset -c 0 "$build/bench/udp_pingpong" 65535 | awk '{ print $2 }' >> "$work/ping"
    taskset -c 0 "$build/bench/udp_pingpong" 65535 processes | awk '{ print $2 }' >> "$work/ping.processes"
done

pp=$(median < "$work/ping"); ppp=$(median < "$work/ping.processes")
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
echo "TFTP read, 512-byte blocks, CPU 0 only, medians of $pairs paired runs (MB/s)"
printf '%-40s %10s %10s %8s\n' "load" "lanfeed" "tftpd-hpa" "ratio"
for c in hpa raw; do
    os=$(median < "$work/$c.ours.single"); ts=$(median < "$work/$c.theirs.single")
    op=$(median < "$work/$c.ours.par");    tp=$(median < "$work/$c.theirs.par")
    name=$([ $c = hpa ] && echo "tftp-hpa client" || echo "raw client")
    printf '%-40s %10s %10s %8s\n' "1 x 33,553,919 bytes, $name" "$os" "$ts" "$(ratio "$os" "$ts")"
    printf '%-40s %10s %10s %8s\n' "50 x 1 MiB in parallel, $name" "$op" "$tp" "$(ratio "$op" "$tp")"
    eval "single_$c=$os"
done
printf '%-40s %10s\n' "ping-pong limit, two threads" "$pp"
printf '%-40s %10s\n' "ping-pong limit, two processes" "$ppp"
echo "single fetch of lanfeed / ping-pong limit:"
printf '%-40s %10s %10s\n' "" "threads" "processes"
printf '%-40s %10s %10s\n' "  tftp-hpa client" "$(ratio "$single_hpa" "$pp")" "$(ratio "$single_hpa" "$ppp")"
printf '%-40s %10s %10s\n' "  raw client" "$(ratio "$single_raw" "$pp")" "$(ratio "$single_raw" "$ppp")"
