#!/bin/sh
# Port 69 under crowds, this server against tftpd-hpa and atftpd, in one run,
# with the crowd tool (tftp_crowd) on a loopback of a private network. Every
# load gets a server started afresh in a network and pid namespace of its own,
# so each starts on a free port 69 with the kernel's counters at zero, and
# whatever a server leaves behind (tftpd-hpa's children) ends with it.
# This server runs twice for the bursts: on the offscreen platform, and with
# its window shown on an X server (Xvfb) started in the same namespaces, so
# that whatever the service waits for of the user-interface thread shows.
#   Burst: 1,000 devices, each on an address of its own, fetch 1 MiB at once
#     (512-byte blocks, five requests a second apart before giving up, the
#     last ACK sent again each second without the next block, five times at
#     most; tftp_crowd lockstep): how their fetches ended, the seconds until
#     the last one ended, the first DATA after the first request (median,
#     99th percentile), and each device's longest wait for a block after it
#     sent the ACK of the block before (median, 99th percentile and maximum
#     over the devices, timed by the kernel's receive stamps; a device that
#     gave up counts the wait until it gave up). A wait of a second or more
#     is one that the client's repeated ACK may have cut short.
#   Minimal clients: the same burst by devices that, once the transfer runs,
#     send each ACK once, ignore a duplicate DATA and wait 5 s for each next
#     block before they give up; their requests go out as the burst's do, so
#     the two loads differ only in what a stall between blocks costs.
#   Floods of read requests for a 1000-byte file that are never acknowledged:
#     60,000 from one address, 60,000 from 256, 60,000 forged (a new source
#     address for every datagram) and 600,000 from 4,096, while a real client
#     on 127.0.0.2 fetches a 3000-byte file ten times (three requests a second
#     apart, 100 ms between fetches): how many of the ten came through, their
#     seconds (min/median/max) and the flood's seconds.
#   This server once more as nobody (setpriv, no capabilities), whose port-69
#     receive buffer the kernel caps at net.core.rmem_max: the burst and the
#     flood from 256 addresses. With --debian-default-rmem, again with
#     net.core.rmem_max at Debian's default of 212992; that setting is the whole
#     machine's (no network namespace may change it), so the old value is put
#     back when the run ends, however it ends.
# For every load also: the kernel's drops for full receive buffers in the
# whole private network (RcvbufErrors, the clients' sockets included) and
# those of the server's port-69 socket alone (d of skmem in `ss`), the receive
# buffer that socket has (rb of skmem; the kernel doubles what a program asks
# for), and the server's peaks, sampled every 100 ms (more slowly while
# thousands of processes run): processes (tftpd-hpa forks one per transfer;
# its figures are summed over all of them), threads, open descriptors and
# resident memory (RSS, MiB; pages shared between tftpd-hpa's processes count
# once in each). A load that outlasts 240 s is cut short, and a server that
# died during one is marked with its last words. Prints figures, asserts
# nothing; takes about seven minutes, about four with --only-burst (the
# two bursts alone, against every server).
# Usage: bench/tftp/tftp_crowd_bench.sh [--debian-default-rmem] [--only-burst] [BUILD_DIR]
#   (as root; needs the targets lanfeed, vizize_ze and tftp_crowd_tool built,
#   and Xvfb; atftpd is taken from PATH, or unpacked from its Debian package
#   into the build directory as bench/tftp/tftp_rtt_bench.sh does)
set -eu

if [ -n "${LANFEED_BENCH_INSIDE:-}" ]; then
    # One load against one server, as pid 1 of a private pid namespace in a
    # private network: its figures go as "key value" lines to the file given.
    # Arguments: WORK DIR SERVER USER LOAD RESULT
    work=$1 dir=$2 server_kind=$3 user=$4 load=$5 result=$6
    build=$(cat "$work/build")
    atftpd=$(cat "$work/atftpd")
    trap 'exit 130' INT TERM
    ip link set lo up
    out="$dir.out"
    mkdir -p "$out"

    port69_bound() { grep -q ':0045 ' /proc/net/udp; }
    wait_port() {
        i=0
        until port69_bound; do
            i=$((i + 1)); [ $i -gt 400 ] && { echo "server_started no" > "$result"; exit 1; }
            sleep 0.05
        done
    }

    # Every 100 ms one line "processes threads descriptors rss_kib" summed over
    # the processes called $1 (the crowd tool and this shell are not).
    sampler() {
        set +e
        while :; do
            : > "$out/pids"
            totals=$(cat /proc/[0-9]*/status 2>/dev/null | awk -v name="$1" -v list="$out/pids" '
                /^Name:/ { on = ($2 == name); if (on) n++ }
                on && /^Pid:/ { print "/proc/" $2 "/fd" > list }
                on && /^Threads:/ { t += $2 }
                on && /^VmRSS:/ { r += $2 }
                END { close(list); printf "%d %d %d", n, t, r }')
            fds=$(xargs -r sh -c 'find "$@" -mindepth 1 -maxdepth 1 2>/dev/null; true' sh \
                  < "$out/pids" | wc -l)
            echo "$totals $fds" | awk '{ print $1, $2, $4, $3 }' >> "$out/samples"
            sleep 0.1
        done
    }

    xvfb=
    case $server_kind in
        lanfeed | lanfeed-xcb)
            name=lanfeed
            run_as=
            if [ "$user" = nobody ]; then
                # nobody may bind port 69 in this network only.
                sysctl -q -w net.ipv4.ip_unprivileged_port_start=0
                run_as="setpriv --reuid=65534 --regid=65534 --clear-groups"
            fi
            platform=offscreen
            display=
            if [ "$server_kind" = lanfeed-xcb ]; then
                # An X server of this load's own, on a display it picks itself
                # (its abstract socket lives in this network only).
                Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 \
                    3>"$out/display" >/dev/null 2>"$out/xvfb.err" &
                xvfb=$!
                i=0
                until [ -s "$out/display" ]; do
                    i=$((i + 1))
                    if [ $i -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
                        echo "server_died Xvfb did not start: $(tail -n 1 "$out/xvfb.err")" \
                            > "$result"
                        exit 1
                    fi
                    sleep 0.05
                done
                platform=xcb
                display=:$(head -n 1 "$out/display")
            fi
            (cd "$dir" && QT_QPA_PLATFORM=$platform DISPLAY=$display XDG_CONFIG_HOME="$dir/cfg" \
                HOME="$dir" exec $run_as ./lanfeed >/dev/null 2>"$out/server.err") &
            ;;
        tftpd-hpa)
            name=in.tftpd
            in.tftpd -L -s "$dir" 2>"$out/server.err" &
            ;;
        atftpd)
            name=atftpd
            "$atftpd" --daemon --no-fork --user root --group root --port 69 \
                --logfile /dev/null --maxthread 1000 "$dir" 2>"$out/server.err" &
            ;;
    esac
    server=$!
    wait_port
    sleep 0.2
    # The receive buffer port 69 started with, for a server that ends early.
    skmem_start=$(ss -u -a -m -n 'sport = :69' | grep -o 'skmem:([^)]*)' | head -n 1) || true
    : > "$out/samples"
    sampler "$name" &
    sampler_pid=$!

    files="$work/files"
    rc=0
    case $load in
        burst)
            timeout 240 "$build/bench/tftp_crowd" lockstep --devices 1000 --file big.bin \
                --expect "$files/big.bin" > "$out/tool" 2>&1 || rc=$?
            ;;
        minimal)
            timeout 240 "$build/bench/tftp_crowd" lockstep --devices 1000 --file big.bin \
                --expect "$files/big.bin" --requests 5 --request-retry-ms 1000 --retry-ms 5000 \
                --ack-resends 0 --ignore-duplicates > "$out/tool" 2>&1 || rc=$?
            ;;
        flood1 | flood256 | flood4096 | forged)
            case $load in
                flood1) flood="--count 60000 --addresses 1" ;;
                flood256) flood="--count 60000 --addresses 256" ;;
                flood4096) flood="--count 600000 --addresses 4096" ;;
                forged) flood="--count 60000 --forged" ;;
            esac
            timeout 240 "$build/bench/tftp_crowd" flood $flood --file flood.bin \
                --fetch small.bin --fetches 10 --fetch-expect "$files/small.bin" \
                --fetch-pause-ms 100 > "$out/tool" 2>&1 || rc=$?
            ;;
    esac
    # The receive buffer of port 69 and what that socket dropped, while the
    # server still runs.
    skmem=$(ss -u -a -m -n 'sport = :69' | grep -o 'skmem:([^)]*)' | head -n 1) || true
    kill "$sampler_pid" 2>/dev/null || true
    wait "$sampler_pid" 2>/dev/null || true
    # A server that ended on its own during the load: how, and its last words.
    died=
    kill -0 "$server" 2>/dev/null || died=1
    kill "$server" 2>/dev/null || true
    status=0
    wait "$server" 2>/dev/null || status=$?
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi

    {
        echo "tool_exit $rc"
        if [ -n "$died" ]; then
            echo "server_died exit status $status: $(tail -n 1 "$out/server.err")"
        fi
        echo "rb $(echo "${skmem:-$skmem_start}" | grep -o 'rb[0-9]*' | cut -c3-)"
        echo "socket_drops $(echo "$skmem" | grep -o ',d[0-9]*' | cut -c3-)"
        awk 'BEGIN { p = t = f = r = 0 }
             { if ($1 > p) p = $1; if ($2 > t) t = $2; if ($3 > f) f = $3; if ($4 > r) r = $4 }
             END { print "peak_processes", p; print "peak_threads", t
                   print "peak_fds", f; printf "peak_rss_mib %.1f\n", r / 1024
                   print "samples", NR }' "$out/samples"
        awk -F': ' '
            /^burst complete:/ { print "complete", $2 }
            /^burst busy:/ { print "busy", $2 }
            /^burst other error:/ { print "other", $2 }
            /^burst silent:/ { print "silent", $2 }
            /^burst stalled:/ { print "stalled", $2 }
            /^burst wrong content:/ { print "wrong", $2 }
            /^burst seconds until the last ended:/ { print "seconds", $2 }
            /^burst first DATA after first request, median ms:/ { print "first_median_ms", $2 }
            /^burst first DATA after first request, 99th percentile ms:/ { print "first_p99_ms", $2 }
            /^burst longest wait for a block after its ACK, median ms:/ { print "wait_median_ms", $2 }
            /^burst longest wait for a block after its ACK, 99th percentile ms:/ {
                print "wait_p99_ms", $2 }
            /^burst longest wait for a block after its ACK, max ms:/ { print "wait_max_ms", $2 }
            /^burst DATA 2 after ACK 1, 99th percentile ms:/ { print "second_p99_ms", $2 }
            /^burst DATA 2 after ACK 1, max ms:/ { print "second_max_ms", $2 }
            /^burst devices whose longest wait reached 50 ms:/ { print "waited_50ms", $2 }
            /^burst devices whose longest wait reached 1 s:/ { print "waited_1s", $2 }
            /^burst fetches that sent the request again:/ { print "requests_again", $2 }
            /^burst ACKs sent again:/ { print "acks_again", $2 }
            /^burst those waits began between/ { sub(/^burst those waits began between /, "")
                print "long_waits_span", $0 }
            /^fetches complete:/ { print "fetched", $2 }
            /^flood sent:/ { print "flood_sent", $2 }
            /^flood seconds:/ { print "flood_seconds", $2 }
            /^kernel drops/ { print "drops", $2 }
            /setup error:/ { print "setup_error", $2 }' "$out/tool"
        # Each fetch's seconds, in order.
        printf 'fetch_seconds'
        awk -F', ' '/^fetch [0-9]+:/ { sub(/ s$/, "", $2); printf " %s", $2 }' "$out/tool"
        echo
    } > "$result"
    exit 0
fi

debian_rmem=
only_burst=
build=
for arg in "$@"; do
    case $arg in
        --debian-default-rmem) debian_rmem=1 ;;
        --only-burst) only_burst=1 ;;
        *) build=$arg ;;
    esac
done
build=$(cd "${build:-build}" && pwd)
for needed in "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$build/bench/tftp_crowd"; do
    [ -e "$needed" ] || { echo "missing $needed" >&2; exit 1; }
done
command -v Xvfb >/dev/null 2>&1 || { echo "missing Xvfb (tools/install-deps.sh --bench)" >&2; exit 1; }
if command -v atftpd >/dev/null 2>&1; then
    atftpd=$(command -v atftpd)
else
    atftpd_root="$build/bench/atftpd"
    if [ ! -x "$atftpd_root/usr/sbin/atftpd" ]; then
        mkdir -p "$atftpd_root"
        (cd "$atftpd_root" && apt-get download atftpd >/dev/null 2>&1 && dpkg -x atftpd_*.deb .)
    fi
    atftpd="$atftpd_root/usr/sbin/atftpd"
fi

work=$(mktemp -d /tmp/lanfeed-crowd-bench-XXXXXX)
old_rmem=
cleanup() {
    if [ -n "$old_rmem" ]; then
        sysctl -q -w net.core.rmem_max="$old_rmem" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' HUP INT PIPE TERM
# nobody must reach the server's directory through this one.
chmod 755 "$work"
echo "$build" > "$work/build"
echo "$atftpd" > "$work/atftpd"
mkdir -p "$work/files" "$work/results"
head -c 1048576 /dev/urandom > "$work/files/big.bin"
head -c 3000 /dev/urandom > "$work/files/small.bin"
head -c 1000 /dev/urandom > "$work/files/flood.bin"
chmod -R a+rX "$work/files"

# run SERVER USER LOAD: one load against a fresh server; its figures land in
# $work/results/SERVER.USER.RMEM.LOAD.
run() {
    key="$1.$2.$(sysctl -n net.core.rmem_max).$3"
    dir="$work/$key"
    mkdir -p "$dir/cfg"
    cp "$work/files/big.bin" "$work/files/small.bin" "$work/files/flood.bin" "$dir/"
    case $1 in
        lanfeed*) cp "$build/bin/lanfeed" "$build/bin/vizize_ze.dll" "$dir/" ;;
    esac
    chmod -R a+rX "$dir"
    [ "$2" = nobody ] && chown -R 65534:65534 "$dir"
    echo "  $1 ($2), $3" >&2
    LANFEED_BENCH_INSIDE=1 unshare -n -p -f --mount-proc \
        "$0" "$work" "$dir" "$1" "$2" "$3" "$work/results/$key" || true
    rm -rf "$dir" "$dir.out"
}

rmem=$(sysctl -n net.core.rmem_max)
floods="flood1 flood256 forged flood4096"
if [ -n "$only_burst" ]; then
    floods=
    echo "running (about four minutes):" >&2
else
    echo "running (about seven minutes):" >&2
fi
for load in burst minimal; do
    for server in lanfeed lanfeed-xcb tftpd-hpa atftpd; do
        run "$server" root "$load"
    done
done
for load in $floods; do
    for server in lanfeed tftpd-hpa atftpd; do
        run "$server" root "$load"
    done
done
[ -z "$only_burst" ] && run lanfeed nobody burst
[ -z "$only_burst" ] && run lanfeed nobody flood256
if [ -n "$debian_rmem" ] && [ -z "$only_burst" ]; then
    old_rmem=$rmem
    sysctl -q -w net.core.rmem_max=212992
    run lanfeed nobody burst
    run lanfeed nobody flood256
    sysctl -q -w net.core.rmem_max="$old_rmem"
    old_rmem=
fi

# get KEY FIELD: a figure of one load, "-" when there is none.
get() {
    awk -v f="$2" '$1 == f { $1 = ""; sub(/^ /, ""); v = $0 } END { print (v == "" ? "-" : v) }' \
        "$work/results/$1" 2>/dev/null || echo -
}
# label KEY: the server's name as the tables show it.
label() {
    server=${1%%.*}; rest=${1#*.}; user=${rest%%.*}; rest=${rest#*.}; limit=${rest%%.*}
    case $server in
        lanfeed) server="lanfeed (offscreen)" ;;
        lanfeed-xcb) server="lanfeed (window on Xvfb)" ;;
    esac
    if [ "$user" = nobody ]; then echo "$server, nobody, rmem_max $limit"; else echo "$server"; fi
}
note() {  # why a load has no figures, when it has none
    [ -e "$work/results/$1" ] || { echo " (no result)"; return; }
    [ "$(get "$1" tool_exit)" = 124 ] && echo " (timed out after 240 s)"
    [ "$(get "$1" server_died)" != - ] && echo " (server died, $(get "$1" server_died))"
    [ "$(get "$1" setup_error)" != - ] && echo " (setup error: $(get "$1" setup_error))"
    true
}
peaks() {
    printf '%5s %6s %5s %7s' "$(get "$1" peak_processes)" "$(get "$1" peak_threads)" \
        "$(get "$1" peak_fds)" "$(get "$1" peak_rss_mib)"
}
keys() {  # keys LOAD: the loads' result keys in the order they ran
    servers="lanfeed tftpd-hpa atftpd"
    case $1 in burst | minimal) servers="lanfeed lanfeed-xcb tftpd-hpa atftpd" ;; esac
    for server in $servers; do echo "$server.root.$rmem.$1"; done
    case $1 in
        burst | flood256)
            [ -z "$only_burst" ] && echo "lanfeed.nobody.$rmem.$1"
            [ -n "$debian_rmem" ] && [ -z "$only_burst" ] && echo "lanfeed.nobody.212992.$1"
            ;;
    esac
    true
}
# against_best LOAD: each lanfeed row's seconds until the last ended over the
# fewest seconds of the rivals in the same run that completed all 1,000.
against_best() {
    best= best_key=
    for server in tftpd-hpa atftpd; do
        key="$server.root.$rmem.$1"
        s=$(get "$key" seconds)
        # Only a rival whose devices all got the whole file sets the pace.
        [ "$s" = - ] || [ "$(get "$key" complete)" != 1000 ] && continue
        if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$s best_key=$key
        fi
    done
    if [ -z "$best" ]; then
        echo "  no rival completed all 1,000"
        return 0
    fi
    for key in $(keys "$1"); do
        case $key in lanfeed*) ;; *) continue ;; esac
        s=$(get "$key" seconds)
        [ "$s" = - ] && continue
        awk -v a="$s" -v b="$best" -v who="$(label "$key")" -v rival="$(label "$best_key")" \
            -v done="$(get "$key" complete)" -v rdone="$(get "$best_key" complete)" \
            'BEGIN { printf "  %s: %.3f s over %s'"'"'s %.3f s = %.2f (complete %s against %s)\n",
                     who, a, rival, b, (b > 0 ? a / b : 0), done, rdone }'
    done
}
# burst_table LOAD TITLE
burst_table() {
    echo
    echo "$2"
    printf '%-36s %8s %4s %6s %7s %5s %5s %7s %8s %8s %8s %8s %8s %8s %8s %5s %5s %6s %6s %6s %6s %8s %5s %6s %5s %7s\n' \
        server complete busy silent stalled error wrong seconds "1st med" "1st p99" \
        "wait med" "wait p99" "wait max" "2nd p99" "2nd max" ">=50" ">=1s" "RRQ 2+" "ACK 2+" drops "p69 d" "rcvbuf" procs thread \
        fds "RSS MiB"
    printf '%-36s %8s %4s %6s %7s %5s %5s %7s %8s %8s %8s %8s %8s %8s %8s %5s %5s %6s %6s %6s %6s %8s %5s %6s %5s %7s\n' \
        "" "" "" "" "" "" "" "" ms ms ms ms ms ms ms devs devs devs sent "" "" "" peak peak peak peak
    for key in $(keys "$1"); do
        printf '%-36s %8s %4s %6s %7s %5s %5s %7s %8s %8s %8s %8s %8s %8s %8s %5s %5s %6s %6s %6s %6s %8s %s%s\n' \
            "$(label "$key")" \
            "$(get "$key" complete)" "$(get "$key" busy)" "$(get "$key" silent)" \
            "$(get "$key" stalled)" "$(get "$key" other)" "$(get "$key" wrong)" \
            "$(get "$key" seconds)" "$(get "$key" first_median_ms)" "$(get "$key" first_p99_ms)" \
            "$(get "$key" wait_median_ms)" "$(get "$key" wait_p99_ms)" "$(get "$key" wait_max_ms)" \
            "$(get "$key" second_p99_ms)" "$(get "$key" second_max_ms)" \
            "$(get "$key" waited_50ms)" "$(get "$key" waited_1s)" "$(get "$key" requests_again)" \
            "$(get "$key" acks_again)" "$(get "$key" drops)" "$(get "$key" socket_drops)" \
            "$(get "$key" rb)" "$(peaks "$key")" \
            "$(note "$key")"
    done
    for key in $(keys "$1"); do
        [ "$(get "$key" long_waits_span)" = - ] && continue
        echo "  $(label "$key"): the $(get "$key" waited_1s) waits of 1 s or more began" \
            "between $(get "$key" long_waits_span) after the first request"
    done
    echo "seconds until the last ended, against the faster rival of those that completed all:"
    against_best "$1"
}

burst_table burst \
    "Burst: 1,000 devices x 1 MiB at once, 512-byte blocks, 5 requests 1 s apart, ACK sent again each second (5 times)"
burst_table minimal \
    "Minimal clients: 1,000 devices x 1 MiB at once, 5 requests 1 s apart, each ACK once, 5 s for each block, then give up"
echo "wait: each device's longest wait for a block after its ACK of the block before (median,"
echo "99th percentile, max over the devices that sent an ACK); >=50, >=1s: devices whose longest"
echo "wait reached that; 2nd: the wait for DATA 2 after ACK 1, where a server first hears that"
echo "the requester is real; RRQ 2+: devices that sent their request again; ACK 2+: ACKs sent again"
echo "(the burst's devices repeat theirs after 1 s without the next block, hiding a longer stall)"

[ -n "$only_burst" ] && exit 0
echo
echo "Floods of requests for 1000 bytes, never acknowledged, while a client on 127.0.0.2"
echo "fetches 3000 bytes 10 times (3 requests 1 s apart, 100 ms between fetches)"
printf '%-22s %-36s %7s %-20s %7s %6s %6s %8s %5s %6s %5s %7s\n' \
    flood server fetched "fetch s min/med/max" "flood s" drops "p69 d" rcvbuf procs thread fds \
    "RSS MiB"
for load in flood1 flood256 forged flood4096; do
    case $load in
        flood1) title="60,000 from 1 address" ;;
        flood256) title="60,000 from 256" ;;
        forged) title="60,000 forged sources" ;;
        flood4096) title="600,000 from 4,096" ;;
    esac
    for key in $(keys $load); do
        spread=$(get "$key" fetch_seconds | tr ' ' '\n' | grep '^[0-9]' | sort -n | awk '
            { v[NR] = $1 }
            END { if (NR == 0) { print "-"; exit }
                  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                  printf "%.3f/%.3f/%.3f", v[1], m, v[NR] }')
        printf '%-22s %-36s %7s %-20s %7s %6s %6s %8s %s%s\n' "$title" "$(label "$key")" \
            "$(get "$key" fetched)/10" "$spread" "$(get "$key" flood_seconds)" \
            "$(get "$key" drops)" "$(get "$key" socket_drops)" "$(get "$key" rb)" "$(peaks "$key")" \
            "$(note "$key")"
        title=
    done
done
