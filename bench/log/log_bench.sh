#!/bin/sh
# The log bench twice, pinned to one CPU: the list shown on the offscreen
# platform (which paints into its backing store), then on an X server of the
# bench's own (Xvfb), where every repaint also goes through X. Prints figures,
# asserts nothing.
# Usage: bench/log/log_bench.sh [BUILD_DIR [LINES [THREADS...]]]
#   (needs the target log_bench built, and Xvfb; default 100000 lines from 1
#   and 8 threads)
set -eu

build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 100000 1 8
bench="$build/bench/log_bench"
[ -x "$bench" ] || { echo "missing $bench" >&2; exit 1; }
cpu=${LOG_BENCH_CPU:-1}

echo "== the list on the offscreen platform (taskset -c $cpu)"
QT_QPA_PLATFORM=offscreen taskset -c "$cpu" "$bench" "$@"

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "== on Xvfb: not measured, Xvfb is not installed (tools/install-deps.sh --bench)"
    exit 0
fi
work=$(mktemp -d /tmp/lanfeed-log-bench-XXXXXX)
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' HUP INT PIPE TERM
# The display number goes to a file (a pipe closed early would end the server).
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" \
    >/dev/null 2>"$work/xvfb.err" &
xvfb=$!
i=0
until grep -q . "$work/display" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 400 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "== on Xvfb: not measured, Xvfb did not start: $(tail -n 1 "$work/xvfb.err")"
        exit 0
    fi
    sleep 0.05
done
display=:$(head -n 1 "$work/display")
echo
echo "== the list shown on Xvfb $display (taskset -c $cpu)"
QT_QPA_PLATFORM=xcb DISPLAY=$display taskset -c "$cpu" "$bench" "$@"
