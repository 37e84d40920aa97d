#!/usr/bin/env bash
# Soak: the real program for five minutes under mixed load (see soak.py), in a
# network namespace of its own with loopback only and on an X display of its
# own (Xvfb), so that the served folder can be changed through the window.
# Run as root:  bench/soak/soak_bench.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
seconds=${2:-300}
for tool in Xvfb xdotool tftp atftp curl busybox; do
    command -v "$tool" >/dev/null || { echo "soak: $tool is missing (tools/install-deps.sh --bench)" >&2; exit 1; }
done
exec unshare -n bash -s "$here" "$build" "$seconds" <<'INNER'
set -euo pipefail
here=$1; build=$2; seconds=$3
ip link set lo up
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display python3 "$here/soak.py" "$build" --seconds "$seconds"
INNER
