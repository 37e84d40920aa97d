#!/bin/sh
# What the transfers pane (Options > Transfers) costs, measured against
# itself: the real program, started afresh for every round on the offscreen
# platform (which paints every widget into its backing store as a screen
# would), once with the pane shown and once with it hidden, in paired rounds
# (the order alternates: shown first in odd pairs, hidden first in even ones),
# on a loopback of a private network. The pane is set through the program's
# profile (XDG_CONFIG_HOME/lanfeed.ini, [Settings] Transfers=1 or 0).
#   Load A: a burst of 1,000 devices, each on an address of its own, fetching
#     256 KiB at once (tftp_crowd burst, 512-byte blocks, five requests a
#     second apart before giving up); not pinned, as tftp_crowd_bench.sh does:
#     seconds until the last fetch ended, and how many ended complete.
#   Load B: one fetch of 128 MiB at RTT 0, blksize 1468, windowsize 16
#     (tftp_rtt_client), program and client pinned to CPU 0 as
#     tftp_rtt_bench.sh does: MB/s.
# For each round also the program's CPU time: user+sys of the whole process
# from /proc/PID/stat as the load ended (start-up included; counted in clock
# ticks, 10 ms here), and the CPU time of its user-interface thread (the main
# thread, whose schedstat counts nanoseconds) during the load alone, which is
# where the pane's work lands. The offscreen platform does paint the pane:
# perf on the user-interface thread during a burst shows the pane's progress
# delegate and QTreeView::drawRow at work, and only the log's rows without it.
# Prints per round and, for each figure, the median of shown and of hidden,
# their min-max, the paired differences (shown - hidden: median and min-max),
# and whether the median difference is smaller than the spread (the wider of
# the two min-max ranges). Prints figures, asserts nothing; about a minute
# and a half with 5 pairs.
# Usage: bench/tftp/tftp_pane_bench.sh [BUILD_DIR] [PAIRS]   (as root; needs
# the targets lanfeed, vizize_ze, tftp_crowd_tool and tftp_rtt_client built)
set -eu
build=$(cd "${1:-build}" && pwd)
pairs=${2:-5}
for needed in "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$build/bench/tftp_crowd" \
              "$build/bench/tftp_rtt_client"; do
    [ -e "$needed" ] || { echo "missing $needed" >&2; exit 1; }
done
if [ -z "${LANFEED_BENCH_INSIDE:-}" ]; then
    LANFEED_BENCH_INSIDE=1 exec unshare -n "$0" "$build" "$pairs"
fi
ip link set lo up
work=$(mktemp -d /tmp/lanfeed-pane-bench-XXXXXX)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 130' HUP INT PIPE TERM
mkdir -p "$work/srv" "$work/out"
cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$work/srv/"
printf '[tftp]\noptions=1\n' > "$work/srv/lanfeed.ini"
burst_size=262144
large_size=134217728
head -c $burst_size /dev/urandom > "$work/srv/burst.bin"
head -c $large_size /dev/urandom > "$work/srv/large.bin"
chmod -R a+rX "$work"
tick=$(getconf CLK_TCK)

now() { date +%s.%N; }
port69_bound() { grep -q ':0045 ' /proc/net/udp; }
wait_port() { i=0; until port69_bound; do i=$((i+1)); [ $i -gt 200 ] && exit 1; sleep 0.05; done; }
wait_free() { while port69_bound; do sleep 0.05; done; }

# start VIEW PIN: the program afresh with the pane shown or hidden, PIN
# "pin" to run it on CPU 0. The window is shown before the services start,
# so it stands once port 69 is bound.
start() {
    rm -rf "$work/cfg" "$work/srv/lanfeed.log"
    mkdir -p "$work/cfg"
    printf '[Settings]\nTransfers=%d\n' "$([ "$1" = shown ] && echo 1 || echo 0)" \
        > "$work/cfg/lanfeed.ini"
    pin=
    [ "$2" = pin ] && pin="taskset -c 0"
    (cd "$work/srv" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/cfg" HOME="$work" \
        exec $pin ./lanfeed >/dev/null 2>"$work/server.err") &
    server=$!
    wait_port
    sleep 0.5
}
stop() { kill "$server"; wait "$server" 2>/dev/null || true; server=; wait_free; }
cpu_ms() { awk -v t="$tick" '{ printf "%.0f\n", ($14 + $15) * 1000 / t }' "/proc/$server/stat"; }
ui_ns() { awk '{ print $1 }' "/proc/$server/task/$server/schedstat"; }

# round LOAD VIEW PAIR: one round; appends "pair view figure ok cpu_ms ui_ms"
# to $work/LOAD.
round() {
    if [ "$1" = A ]; then start "$2" free; else start "$2" pin; fi
    ui0=$(ui_ns)
    if [ "$1" = A ]; then
        timeout 120 "$build/bench/tftp_crowd" burst --devices 1000 --file burst.bin \
            --expect "$work/srv/burst.bin" > "$work/tool" 2>&1 || true
        ui1=$(ui_ns); cpu=$(cpu_ms)
        figure=$(awk -F': ' '/^burst seconds until the last ended:/ { print $2 }' "$work/tool")
        ok=$(awk -F': ' '/^burst complete:/ { print $2 }' "$work/tool")
    else
        t0=$(now)
        taskset -c 0 "$build/bench/tftp_rtt_client" 127.0.0.1 large.bin "$work/out/f" 0 1468 16 \
            || true
        t1=$(now)
        ui1=$(ui_ns); cpu=$(cpu_ms)
        ok=0
        cmp -s "$work/out/f" "$work/srv/large.bin" && ok=1
        figure=$(echo "$t0 $t1" | awk -v n=$large_size '{ printf "%.1f\n", n / ($2 - $1) / 1e6 }')
        rm -f "$work/out/f"
    fi
    stop
    echo "$3 $2 ${figure:--} ${ok:--} $cpu $(( (ui1 - ui0) / 1000000 ))" >> "$work/$1"
}

echo "running $pairs pairs of each load (about a minute and a half for 5):" >&2
: > "$work/A"; : > "$work/B"
for load in A B; do
    for pair in $(seq 1 "$pairs"); do
        if [ $((pair % 2)) = 1 ]; then order="shown hidden"; else order="hidden shown"; fi
        for view in $order; do
            echo "  load $load, pair $pair, pane $view" >&2
            round "$load" "$view" "$pair"
        done
    done
done

# summary FILE COLUMN LABEL DIGITS: median and min-max of shown and hidden,
# the paired differences, and whether the median difference is smaller than
# the spread.
summary() {
    awk -v col="$2" -v label="$3" -v d="$4" '
        function sort(a, n,   i, j, x) {
            for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
        }
        function median(a, n) { return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
        $(col) != "-" { v[$1, $2] = $(col); seen[$1] = 1 }
        END {
            ns = nh = nd = 0
            for (p in seen) {
                if ((p, "shown") in v) s[++ns] = v[p, "shown"]
                if ((p, "hidden") in v) h[++nh] = v[p, "hidden"]
                if ((p, "shown") in v && (p, "hidden") in v) diff[++nd] = v[p, "shown"] - v[p, "hidden"]
            }
            if (ns == 0 || nh == 0 || nd == 0) { printf "  %-34s no figures\n", label; exit }
            sort(s, ns); sort(h, nh); sort(diff, nd)
            ms = median(s, ns); mh = median(h, nh); md = median(diff, nd)
            spread = s[ns] - s[1]; if (h[nh] - h[1] > spread) spread = h[nh] - h[1]
            f = "%." d "f"
            printf "  %-34s shown " f " (" f "-" f ")  hidden " f " (" f "-" f ")\n", label, ms, s[1], s[ns], mh, h[1], h[nh]
            printf "  %-34s paired shown - hidden: median " f " (" f " to " f "), %+.1f %% of hidden\n", "", md, diff[1], diff[nd], (mh != 0) ? 100 * md / mh : 0
            ad = (md < 0) ? -md : md
            if (ad == 0 && spread == 0) { printf "  %-34s no difference, no spread\n", ""; exit }
            printf "  %-34s |median difference| " f " %s spread " f ": %s\n", "", ad, (ad < spread ? "<" : ">="), spread, (ad < spread ? "smaller than the spread" : "NOT smaller than the spread")
        }' "$work/$1"
}

table() {  # table LOAD FIGURE_NAME
    printf '  %-5s %-7s %10s %9s %12s %14s\n' pair pane "$2" ok "CPU ms" "UI thread ms"
    while read -r pair view figure ok cpu ui; do
        printf '  %-5s %-7s %10s %9s %12s %14s\n' "$pair" "$view" "$figure" "$ok" "$cpu" "$ui"
    done < "$work/$1"
}

echo "Transfers pane shown against hidden, offscreen platform, $pairs paired rounds"
echo "(CPU ms: the process's user+sys as the load ended, start-up included, in $((1000 / tick)) ms ticks;"
echo " UI thread ms: the main thread's CPU time during the load)"
echo
echo "Load A: 1,000 devices x 256 KiB at once, 512-byte blocks, not pinned"
table A seconds
summary A 3 "seconds until the last ended" 3
summary A 4 "fetches complete (of 1000)" 0
summary A 5 "process CPU ms (user+sys)" 0
summary A 6 "UI thread CPU ms during the load" 0
echo
echo "Load B: 1 x 128 MiB, RTT 0, blksize 1468, windowsize 16, CPU 0 only"
table B MB/s
summary B 3 "MB/s" 1
summary B 5 "process CPU ms (user+sys)" 0
summary B 6 "UI thread CPU ms during the load" 0
