#!/usr/bin/env bash
# Starts the real program RUNS times with UDP port PORT (69 or 9978) held by
# another socket, under Xvfb, its "msg" box dismissed by the tests' box
# clicker, and counts how each run ended (exit code, or 128 + signal). Each
# run has a network of its own. Run as root:
#   bench/startup/port_taken_starts.sh BUILD_DIR RUNS PORT
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-100}
port=${3:-69}
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
dir=$(mktemp -d /tmp/lanfeed-ports-XXXXXX)
trap 'kill $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$dir/"
declare -A codes=()
for run in $(seq "$runs"); do
    code=$(DISPLAY=$display unshare -n bash -c '
        ip link set lo up
        python3 -c "import socket,time; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind((\"\", $1)); time.sleep(60)" &
        holder=$!
        while ! grep -q ":$(printf %04X $1) " /proc/net/udp; do sleep 0.01; done
        set +e
        LD_PRELOAD="$2/tests/libbox_clicker.so" timeout 30 "$3/lanfeed" >/dev/null 2>"$3/stderr.txt"
        echo $?
        kill $holder' _ "$port" "$build" "$dir")
    codes[$code]=$(( ${codes[$code]:-0} + 1 ))
    [ "$code" = 0 ] || echo "run $run ended with $code: $(head -c 300 "$dir/stderr.txt")" >&2
    grep -q 'QObject' "$dir/stderr.txt" && codes[qobject-warning]=$(( ${codes[qobject-warning]:-0} + 1 ))
done
echo "port $port held, $runs starts:"
for code in "${!codes[@]}"; do
    echo "  $code: ${codes[$code]}"
done
