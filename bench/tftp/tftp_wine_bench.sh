#!/bin/sh
# lanfeed.exe under Wine beside the Linux program, in one run, on a loopback
# of a private network: a 32 MiB fetch in lock step (512-byte blocks, no
# delay) and a 32 MiB windowed fetch (blksize 1468, windowsize 16) with the
# client waiting 0.5 ms before each ACK (tftp_rtt_client; this kernel has no
# netem). Paired rounds (Linux, Wine, Linux, Wine ...), medians. Wine's
# sockets are not Windows' own: the figures say what Wine makes of the
# program, not what Windows would.
# Usage: bench/tftp/tftp_wine_bench.sh [BUILD_DIR] [BUILD_WIN_DIR] [PAIRS]
# (as root; needs lanfeed, vizize_ze and tftp_rtt_client in BUILD_DIR, and
# lanfeed.exe and vizize_ze.dll in BUILD_WIN_DIR/bin; Xvfb and wine64)
set -eu
build=$(cd "${1:-build}" && pwd)
build_win=$(cd "${2:-build-win}" && pwd)
pairs=${3:-3}
if [ -z "${LANFEED_BENCH_INSIDE:-}" ]; then
    LANFEED_BENCH_INSIDE=1 exec unshare -n "$0" "$build" "$build_win" "$pairs"
fi
ip link set lo up
work=$(mktemp -d /tmp/lanfeed-wine-bench-XXXXXX)
server=
xvfb=
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEPATH= WINEDLLOVERRIDES="mscoree,mshtml="
trap 'kill $server $xvfb 2>/dev/null || true; WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/linux" "$work/wine" "$work/out"
cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$work/linux/"
cp "$build_win/bin/lanfeed.exe" "$build_win/bin/vizize_ze.dll" "$work/wine/"
printf '[tftp]\noptions=1\n' >"$work/linux/lanfeed.ini"
printf '[tftp]\r\noptions=1\r\n' >"$work/wine/lanfeed.ini"
size=33554432
head -c $size /dev/urandom >"$work/linux/large.bin"
cp "$work/linux/large.bin" "$work/wine/"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
until [ -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=:$(tr -dc 0-9 <"$work/display")
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot -i >/dev/null 2>&1

now() { date +%s.%N; }
port69_bound() { grep -q ':0045 ' /proc/net/udp; }
wait_port() { i=0; until port69_bound; do i=$((i+1)); [ $i -gt 600 ] && exit 1; sleep 0.05; done; }
wait_free() { while port69_bound; do sleep 0.05; done; }

start_linux() {
    (cd "$work/linux" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/out" \
        exec taskset -c 0 ./lanfeed >/dev/null 2>&1) &
    server=$!
    wait_port
}
start_wine() {
    (cd "$work/wine" && exec taskset -c 0 wine lanfeed.exe >/dev/null 2>&1) &
    server=$!
    wait_port
}
stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    # Wine's process of the program is a child of the loader; the prefix's
    # server ends what is left of it.
    [ "$1" = wine ] && wineserver -k 2>/dev/null && wineserver -p
    server=
    wait_free
}

# fetch RTT_US BLKSIZE WINDOWSIZE KIND: prints MB/s of one fetch
fetch() {
    t0=$(now)
    taskset -c 1 "$build/bench/tftp_rtt_client" 127.0.0.1 large.bin "$work/out/f" "$1" "$2" "$3"
    t1=$(now)
    cmp -s "$work/out/f" "$work/$4/large.bin" || { echo "large.bin differs" >&2; exit 1; }
    echo "$t0 $t1 $size" | awk '{ printf "%.2f\n", $3 / ($2 - $1) / 1e6 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for pair in $(seq 1 "$pairs"); do
    for kind in linux wine; do
        start_$kind
        fetch 0 0 0 $kind >>"$work/$kind.lockstep"
        fetch 500 1468 16 $kind >>"$work/$kind.w16_500"
        stop_server $kind
    done
done

ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
echo "TFTP read of 32 MiB, server on CPU 0, client on CPU 1, medians of $pairs paired rounds (MB/s)"
printf '%-44s %9s %9s %11s\n' "load" "Linux" "Wine" "Wine/Linux"
for key in lockstep w16_500; do
    linux=$(median <"$work/linux.$key"); wine=$(median <"$work/wine.$key")
    case $key in
        lockstep) label="RTT 0, 512-byte lock step" ;;
        w16_500) label="RTT 0.5 ms, blksize 1468, windowsize 16" ;;
    esac
    printf '%-44s %9s %9s %11s\n' "$label" "$linux" "$wine" "$(ratio "$wine" "$linux")"
done
