#!/usr/bin/env bash
# What a stalled window costs a transfer: the real program in a network of its
# own, its user-interface thread kept busy for 2 s (by the tests' box clicker,
# LANFEED_STALL_WHEN), and a one-block fetch with curl started 0.1 s into the
# stall. A transfer logs its request before its first DATA; the log's lines
# wait in the log's store for the window, never the other way round, so the
# fetch should take as long as with the window free. Prints each fetch's
# time, with and without a stall. Run as root:  bench/stall/stall_bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
exec unshare -n bash -s "$build" "$rounds" <<'INNER'
set -euo pipefail
build=$1; rounds=$2
ip link set lo up
dir=$(mktemp -d /tmp/lanfeed-stall-XXXXXX)
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$dir"' EXIT
cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$dir/"
head -c 500 /dev/urandom > "$dir/one.bin"
QT_QPA_PLATFORM=offscreen LD_PRELOAD="$build/tests/libbox_clicker.so" \
    LANFEED_STALL_WHEN="$dir/stall" "$dir/lanfeed" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q ':0045 ' /proc/net/udp && break; sleep 0.05; done
fetch() {
    local start end
    start=$(date +%s.%N)
    curl -s --tftp-no-options -o "$dir/got.bin" tftp://127.0.0.1/one.bin
    end=$(date +%s.%N)
    echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}
for round in $(seq "$rounds"); do
    quiet=$(fetch)
    touch "$dir/stall"
    sleep 0.1
    stalled=$(fetch)
    sleep 2.5
    echo "round $round: fetch with the window free ${quiet} s; started 0.1 s into a 2 s stall ${stalled} s"
done
INNER
