#!/bin/sh
# Windowed reads under random DATA loss, on a loopback of a private network,
# lanfeed and the client pinned to CPU 0: windows of 16, 256 and 1,000 blocks
# of 512 bytes at 1 % and 3 % of the DATA datagrams lost, a file of 2,001
# blocks, RUNS fetches each with the seeds 1 to RUNS (the same losses for
# every window). The client (tftp_loss_bench) takes DATA for lost at random
# as it arrives, acknowledges each window's last block, and on a gap once the
# last block it has in order, as boot loaders do. Prints the median seconds
# and blocks a second per row, and each row against the window of 16.
# Usage: bench/tftp/tftp_loss_bench.sh [BUILD_DIR] [RUNS]   (as root; needs
# the targets lanfeed, vizize_ze and tftp_loss_bench built)
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
if [ -z "${LANFEED_BENCH_INSIDE:-}" ]; then
    LANFEED_BENCH_INSIDE=1 exec unshare -n "$0" "$build" "$runs"
fi
ip link set lo up
work=$(mktemp -d /tmp/lanfeed-loss-bench-XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
server=
mkdir -p "$work/ours" "$work/out"
cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$work/ours/"
printf '[tftp]\noptions=1\n' > "$work/ours/lanfeed.ini"
# 2,000 whole blocks and a short last one.
head -c $((2000 * 512 + 300)) /dev/urandom > "$work/ours/loss.bin"
port69_bound() { grep -q ':0045 ' /proc/net/udp; }
(cd "$work/ours" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/out" \
    exec taskset -c 0 ./lanfeed >/dev/null 2>&1) &
server=$!
i=0
until port69_bound; do i=$((i+1)); [ $i -gt 200 ] && exit 1; sleep 0.05; done
taskset -c 0 "$build/bench/tftp_loss_bench" 127.0.0.1 loss.bin "$work/ours/loss.bin" "$runs"
