#!/usr/bin/env bash
# The real lanfeed.exe under Wine, on Xvfb in Wine's virtual desktop (so the
# window has a frame), with a network and a Wine prefix of its own:
# - the frame window opens, and files are fetched over 127.0.0.1 by tftp-hpa
#   and by curl, equal byte for byte to the served ones;
# - a second copy is refused with its box (captioned with the program's name)
#   and ends once the box is dismissed, the first copy untouched;
# - after the close box, the log file beside the program holds the fetches,
#   every line ended by CR LF.
#   tests/wine/lanfeed_exe_wine_test.sh [build-win folder]
# Prints each check; exits 1 when one failed. tools/test-windows.sh runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-$root/build-win}" && pwd)

if [ "${LANFEED_EXE_STAGE:-}" != inside ]; then
    export LANFEED_EXE_STAGE=inside
    inner=(xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$dir")
    # A namespace of its own unless the caller made one (tools/test-windows.sh).
    if [ "${LANFEED_PRIVATE_NETWORK:-}" = 1 ]; then
        exec "${inner[@]}"
    elif [ "$(id -u)" -eq 0 ]; then
        exec unshare --net -- "${inner[@]}"
    fi
    exec unshare --map-root-user --net -- "${inner[@]}"
fi
ip link set lo up 2>/dev/null || true

work=$(mktemp -d "${TMPDIR:-/tmp}/lanfeed-exe-wine.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEPATH=
export WINEDLLOVERRIDES="mscoree,mshtml="
first=""
cleanup() {
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check <what> <command...>: runs the command, prints the outcome
    local what=$1
    shift
    if "$@"; then
        echo "  ok:     $what"
    else
        echo "  FAILED: $what"
        failures=$((failures + 1))
    fi
}
probe() { wine "$dir/wine/lanfeed_window_probe.exe" "$@" | tr -d '\r'; }
# Waits up to $2 seconds for process $1 to end.
ended_within() {
    local waited=0
    while kill -0 "$1" 2>/dev/null; do
        [ "$waited" -ge $(($2 * 10)) ] && return 1
        sleep 0.1
        waited=$((waited + 1))
    done
}

mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot -i >"$work/wineboot.log" 2>&1
# Every program of this prefix in one virtual desktop: windows get frames.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1

app=$work/lanfeed
fetched=$work/fetched
mkdir -p "$app" "$fetched"
cp "$dir/bin/lanfeed.exe" "$dir"/bin/vizize_*.dll "$app/"
head -c 3000000 /dev/urandom >"$app/payload.bin"
head -c 70000 /dev/urandom >"$app/small.bin"

(cd "$app" && exec wine ./lanfeed.exe >"$work/first.out" 2>&1) &
first=$!
check "the frame window opens" probe wait LanfeedFrameWindow - 60

# The listener is up once a fetch succeeds.
for _ in $(seq 60); do
    (cd "$fetched" && timeout 5 tftp -m binary 127.0.0.1 -c get small.bin small-hpa.bin) >/dev/null 2>&1 && break
    sleep 0.5
done
check "tftp-hpa fetches a file byte for byte" cmp -s "$app/small.bin" "$fetched/small-hpa.bin"
(cd "$fetched" && timeout 60 tftp -m binary 127.0.0.1 -c get payload.bin payload-hpa.bin) || true
check "tftp-hpa fetches 3 MB byte for byte" cmp -s "$app/payload.bin" "$fetched/payload-hpa.bin"
timeout 60 curl -sS tftp://127.0.0.1/payload.bin -o "$fetched/payload-curl.bin" || true
check "curl fetches 3 MB byte for byte" cmp -s "$app/payload.bin" "$fetched/payload-curl.bin"

(cd "$app" && exec wine ./lanfeed.exe >"$work/second.out" 2>&1) &
second=$!
check "a second copy shows its box, captioned with the program's name" \
    probe wait '#32770' lanfeed 30
probe press lanfeed 1 >/dev/null || true
check "the second copy ends once its box is dismissed" ended_within "$second" 30
check "the first copy keeps its window" probe wait LanfeedFrameWindow - 1
(cd "$fetched" && timeout 10 tftp -m binary 127.0.0.1 -c get small.bin again.bin) || true
check "the first copy keeps serving" cmp -s "$app/small.bin" "$fetched/again.bin"

probe close >/dev/null || true
check "the close box ends the program" ended_within "$first" 30
log=$app/lanfeed.log
lines=$(wc -l <"$log" 2>/dev/null || echo 0)
crlf=$(grep -c $'\r$' "$log" 2>/dev/null || true)
check "the log file beside the program has lines" test "$lines" -gt 0
check "every line of the log file ends in CR LF ($crlf of $lines)" test "$crlf" -eq "$lines"
check "the log file records the fetch of payload.bin" grep -q 'payload.bin completely' "$log"

if [ "$failures" -ne 0 ]; then
    echo "  -- lanfeed.log:"
    tr -d '\r' <"$log" 2>/dev/null | sed 's/^/  | /' || true
fi
echo "lanfeed.exe under Wine: $failures check(s) failed"
[ "$failures" -eq 0 ]
