#!/usr/bin/env bash
# lanfeed.exe as a user on Windows meets it, under Wine on Xvfb: unpacked from
# lanfeed-windows-x64.zip into a folder of its own, in a Wine prefix of its own
# with an empty WINEPATH, inside Wine's virtual desktop (so the window has a
# frame). Real clients on the Linux side fetch from it over loopback:
#
#   - the window: caption, menu bar, the log list with the service's lines,
#     the settings dialog from the library's template, Ctrl+L clearing the
#     list through the frame's accelerators;
#   - tftp-hpa, curl and atftp (with block size, window size and tsize), and
#     notification queries answered;
#   - a second copy refused with its message box;
#   - the log file beside the program, CR LF lines, after the window closed;
#   - the German library named in lanfeed.ini: German dialog and lines; the
#     end of the session, with the log file whole before the handler returns;
#   - a library that lacks the newer strings: the program still runs;
#   - port 69 held by another program: the "msg" box, then exit code 0.
#
#   tests/windows/lanfeed_exe_test.sh ZIP TEST_TOOLS_DIR [SCREENSHOT_DIR]
#
# TEST_TOOLS_DIR (build-win/test-tools) holds window_probe.exe, which looks at
# the program's windows from outside, and vizize_old.dll, the English library
# without the strings from 57695 on.
#
# Needs root in a network namespace of its own with loopback up (as
# tools/test-windows.sh runs it), Xvfb, wine64, tftp-hpa, curl, atftp,
# python3 and unzip. Prints one line per check; exits 1 if any failed.
set -uo pipefail
zip=$(realpath "$1")
tools=$(realpath "$2")
probe=$tools/window_probe.exe
shots=${3:-}
[ -n "$shots" ] && shots=$(realpath "$shots")

work=$(mktemp -d "${TMPDIR:-/tmp}/lanfeed-exe.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEPATH=
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "  ok:      $1"; }
fail() {
    echo "  FAILED:  $1"
    failures=$((failures + 1))
}
check() { # check NAME COMMAND...
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}

# The display: Xvfb writes the number it took once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.2
done
display_number=$(tr -dc 0-9 <"$work/display")
if [ -z "$display_number" ]; then
    echo "error: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=:$display_number

unzip -q "$zip" -d "$work"
app=$work/lanfeed
mkdir -p "$app/served"
head -c 3000000 /dev/urandom >"$app/served/large.bin"
head -c 1000 /dev/urandom >"$app/served/small.bin"
out=$work/fetched
mkdir -p "$out"

mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot -i >"$work/wineboot.log" 2>&1
# Every program of this prefix in one virtual desktop, as winecfg's "emulate a
# virtual desktop" does: the window gets a frame, and the probe sees the
# program's windows from the same desktop.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1

probe() { wine "$probe" "$@" 2>/dev/null | tr -d '\r'; }
ID_SETTINGS=$((0x8003))

# Starts lanfeed.exe from the unpacked folder and waits for port 69.
program_pid=""
start_program() {
    (cd "$app" && exec wine lanfeed.exe) >"$work/program.log" 2>&1 &
    program_pid=$!
    for _ in $(seq 1 120); do
        ss -uln 2>/dev/null | grep -q ':69 ' && return 0
        sleep 0.5
    done
    return 1
}

# Closes the main window as its close box does and waits for the program to
# end (at most 30 s; then it is ended by force, and the checks of the log
# file say what was lost).
stop_program() {
    probe close 20 >/dev/null
    for _ in $(seq 1 60); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        echo "    the program did not end after its window closed"
        kill "$program_pid" 2>/dev/null
    fi
    wait "$program_pid" 2>/dev/null
    return 0
}

same_bytes() { cmp -s "$1" "$2"; }

# A notification query: "MVRT", type 0, value 0, 8 reserved bytes. The
# answer is 20 bytes: "MVRT" and zeros while imgfile.bin lies beside the
# program, all zeros while it does not.
notify_answered() { # notify_answered present|absent
    python3 - "$1" <<'PY'
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(5)
s.sendto(b"MVRT" + struct.pack("<II", 0, 0) + b"\x01" * 8, ("127.0.0.1", 9978))
reply, _ = s.recvfrom(64)
expected = (b"MVRT" if sys.argv[1] == "present" else b"\0" * 4) + b"\0" * 16
sys.exit(0 if reply == expected else 1)
PY
}

# The settings dialog, opened from the menu as Options > Settings does:
# prints its caption and the texts of its controls, then cancels it.
settings_dialog() {
    probe dialog 20 "$ID_SETTINGS"
}

echo "== lanfeed.exe under Wine ($(unzip -Z1 "$zip" | tr '\n' ' '))"
printf '[tftp]\r\noptions=1\r\nfolder=served\r\n' >"$app/lanfeed.ini"
check "starts and opens port 69" start_program
main=$(probe main 30)
echo "$main" | sed 's/^/    /'
check "the caption names the server" grep -q "^caption: Veltrona TFTP Server$" <<<"$main"
check "a menu bar and the log list" grep -q "^menu: yes$" <<<"$main"
dialog=$(settings_dialog)
echo "$dialog" | sed 's/^/    /'
check "the settings dialog from the library's template" grep -q "^dialog caption: Settings$" <<<"$dialog"
check "its options box" grep -q "^control 1003: Answer TFTP &options" <<<"$dialog"
check "the served folder from lanfeed.ini" grep -q '^control 1000: .*\\lanfeed\\served\\$' <<<"$dialog"

check "tftp-hpa fetches byte for byte" bash -c \
    "timeout 60 tftp 127.0.0.1 -m octet -c get large.bin '$out/hpa.bin' && cmp -s '$app/served/large.bin' '$out/hpa.bin'"
check "curl with blksize 1468 and tsize fetches byte for byte" bash -c \
    "curl -sS --max-time 60 --tftp-blksize 1468 -o '$out/curl.bin' tftp://127.0.0.1/large.bin && cmp -s '$app/served/large.bin' '$out/curl.bin'"
check "atftp with blksize, windowsize and tsize fetches byte for byte" bash -c \
    "timeout 60 atftp --option 'blksize 1428' --option 'windowsize 16' --option 'tsize 0' -g -r large.bin -l '$out/atftp.bin' 127.0.0.1 && cmp -s '$app/served/large.bin' '$out/atftp.bin'"
check "a missing file is refused" bash -c \
    "! curl -sS --max-time 60 -o '$out/none.bin' tftp://127.0.0.1/missing.bin 2>/dev/null"
check "a notification query is answered: no image" notify_answered absent
head -c 100 /dev/urandom >"$app/imgfile.bin"
check "a notification query is answered: the image is present" notify_answered present

rows=$(probe rows 20 6)
check "the log list shows the fetches" grep -q "Sent .*large.bin completely" <<<"$rows"
grep -q "TFTP server ready on" <<<"$rows" || fail "the log list shows the listener's line"
if [ -n "$shots" ]; then
    mkdir -p "$shots"
    import -display "$DISPLAY" -window root "$shots/windows-window.png" 2>/dev/null &&
        echo "    screenshot: $shots/windows-window.png"
fi

# A second copy: its box, and it ends once the box is dismissed.
(cd "$app" && exec wine lanfeed.exe) >"$work/second.log" 2>&1 &
second=$!
box=$(probe box 30)
echo "$box" | sed 's/^/    /'
check "a second copy says the first is running" grep -q "already running on this machine" <<<"$box"
for _ in $(seq 1 40); do kill -0 "$second" 2>/dev/null || break; sleep 0.5; done
check "the second copy ends after its box" bash -c "! kill -0 $second 2>/dev/null"
check "the first copy still serves" bash -c \
    "curl -sS --max-time 60 -o '$out/again.bin' tftp://127.0.0.1/small.bin && cmp -s '$app/served/small.bin' '$out/again.bin'"

stop_program
check "the log file beside the program has the fetches" grep -aq "large.bin" "$app/lanfeed.log"
check "every line of the log file ends in CR LF" python3 -c "
import sys
data = open('$app/lanfeed.log', 'rb').read()
lines = data.split(b'\n')
sys.exit(0 if data.endswith(b'\r\n') and all(l.endswith(b'\r') for l in lines[:-1]) else 1)"

# German, named in lanfeed.ini.
printf '[lang]\r\nrc=vizize_de.dll\r\n[tftp]\r\nfolder=served\r\n' >"$app/lanfeed.ini"
check "starts with the German library" start_program
main=$(probe main 30)
echo "$main" | sed 's/^/    /'
dialog=$(settings_dialog)
echo "$dialog" | sed 's/^/    /'
check "the German settings dialog" grep -q "^dialog caption: Einstellungen$" <<<"$dialog"
rows=$(probe rows 20 1)
check "German lines" grep -q "TFTP-Server bereit auf" <<<"$rows"
# Edit > Clear from the keyboard (Ctrl+L), through the frame's accelerators.
probe ctrl 10 $((0x4C)) >/dev/null
list_cleared() { probe cleared 10 >/dev/null; }
check "Ctrl+L clears the log list" list_cleared
curl -sS --max-time 60 -o "$out/de.bin" tftp://127.0.0.1/small.bin
# The session ends (log-off): the lines are in the file when the handler
# returns, since Windows may end the process right then.
lines_before=$(wc -l <"$app/lanfeed.log")
probe endsession 20 >/dev/null
check "at the session's end the log file is whole before the handler returns" \
    grep -q "Anfrage von 127.0.0.1" <(tail -n +$((lines_before + 1)) "$app/lanfeed.log")
check "the program ends after the session's end" bash -c \
    "for _ in \$(seq 60); do kill -0 $program_pid 2>/dev/null || exit 0; sleep 0.5; done; exit 1"
wait "$program_pid" 2>/dev/null

# A library made before the newer strings: the window and the service still
# work, with the catalogue's English texts where the library has none.
cp "$tools/vizize_old.dll" "$app/"
printf '[lang]\r\nrc=vizize_old.dll\r\n[tftp]\r\nfolder=served\r\n' >"$app/lanfeed.ini"
check "starts with a library that lacks the newer strings" start_program
main=$(probe main 30)
check "its window" grep -q "^menu: yes$" <<<"$main"
check "it still serves" bash -c \
    "curl -sS --max-time 60 -o '$out/old.bin' tftp://127.0.0.1/small.bin && cmp -s '$app/served/small.bin' '$out/old.bin'"
stop_program

# Port 69 held by another program: the plain "msg" box, and once it is
# dismissed the program ends with code 0.
rm -f "$app/lanfeed.ini"
python3 -c 'import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 69))
time.sleep(120)' &
holder=$!
sleep 0.5
(cd "$app" && exec wine lanfeed.exe) >"$work/taken.log" 2>&1 &
taken=$!
box=$(probe box 60)
echo "$box" | sed 's/^/    /'
check "port 69 taken: the \"msg\" box" grep -q "^box caption: msg$" <<<"$box"
taken_status=1
for _ in $(seq 60); do
    kill -0 "$taken" 2>/dev/null || break
    sleep 0.5
done
if ! kill -0 "$taken" 2>/dev/null; then
    taken_status=0
    wait "$taken" || taken_status=$?
fi
check "the program ends with code 0 once the box is dismissed" test "$taken_status" -eq 0
kill "$holder" 2>/dev/null

if [ "$failures" -ne 0 ] && [ -f "$app/lanfeed.log" ]; then
    echo "  -- lanfeed.log:"
    tr -d '\r' <"$app/lanfeed.log" | sed 's/^/  | /'
fi
echo "== $failures checks failed"
[ "$failures" -eq 0 ]
