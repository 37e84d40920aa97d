#!/usr/bin/env bash
# The real lanfeed.exe under Wine, on Xvfb in Wine's virtual desktop (so the
# window has a frame), with a network and a Wine prefix of its own:
# - the frame window opens, and files are fetched over 127.0.0.1 by tftp-hpa
#   and by curl, equal byte for byte to the served ones;
# - a second copy is refused with its box (captioned with the program's name)
#   and ends once the box is dismissed, the first copy untouched;
# - after the close box, the log file beside the program holds the fetches,
#   every line ended by CR LF;
# - the log view shows the lines as they come, and Ctrl+L clears it;
# - the German library named in lanfeed.ini gives German log lines, and at
#   the end of the session the log file is whole before the frame's handler
#   returns (Windows may end the process right then);
# - port 69 taken: the "msg" box, and the program ends with code 0 once it
#   is dismissed.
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
wine wineboot -i >"$work/wineboot.log" 2>&1
# Every program of this prefix in one virtual desktop: windows get frames.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
# The desktop is made when the session starts: a new one, kept running
# between the programs, takes the setting.
wineserver -w
wineserver -p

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
check "the log view shows the lines as they come" probe rows 4+ 10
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

# The German library, and the end of the session.
printf '[lang]\r\nrc=vizize_de.dll\r\n' >"$app/lanfeed.ini"
(cd "$app" && exec wine ./lanfeed.exe >"$work/german.out" 2>&1) &
german=$!
probe wait LanfeedFrameWindow - 60 >/dev/null || true
check "the log view shows the start's line" probe rows 1+ 30
# Edit > Clear from the keyboard (Ctrl+L), through the frame's accelerators.
desktop=$(xdotool search --name 'Wine desktop' | head -1)
xdotool windowfocus --sync "$desktop" key ctrl+l 2>/dev/null || true
check "Ctrl+L clears the log view" probe rows 0 10
rm -f "$fetched/german.bin"
for _ in $(seq 20); do
    (cd "$fetched" && timeout 5 tftp -m binary 127.0.0.1 -c get small.bin german.bin) >/dev/null 2>&1
    cmp -s "$app/small.bin" "$fetched/german.bin" && break
    sleep 0.5
done
check "the German copy serves" cmp -s "$app/small.bin" "$fetched/german.bin"
lines_before=$(wc -l <"$log")
probe endsession >/dev/null || true
# Read at once: by now the process may be gone on Windows.
check "at the session's end the log file is whole before the handler returns" \
    test "$(tail -n +$((lines_before + 1)) "$log" | grep -c 'small.bin' || true)" -ge 2
check "lanfeed.ini's German library gives German lines" \
    grep -q 'Anfrage von 127.0.0.1' <(tail -n +$((lines_before + 1)) "$log")
check "the program ends after the session's end" ended_within "$german" 30
rm -f "$app/lanfeed.ini"

# Port 69 taken by someone else.
python3 -c 'import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 69))
time.sleep(120)' &
holder=$!
sleep 0.5
(cd "$app" && exec wine ./lanfeed.exe >"$work/taken.out" 2>&1) &
taken=$!
check "port 69 taken: the \"msg\" box" probe wait '#32770' msg 60
probe press msg 1 >/dev/null || true
check "the program ends once the box is dismissed" ended_within "$taken" 30
taken_status=0
wait "$taken" || taken_status=$?
check "with exit code 0" test "$taken_status" -eq 0
kill "$holder" 2>/dev/null || true

if [ "$failures" -ne 0 ]; then
    echo "  -- lanfeed.log:"
    tr -d '\r' <"$log" 2>/dev/null | sed 's/^/  | /' || true
fi
echo "lanfeed.exe under Wine: $failures check(s) failed"
[ "$failures" -eq 0 ]
