#!/usr/bin/env bash
# Builds the program and the service core for Windows (tools/build-windows.sh)
# and runs the core's test programs under Wine, one program at a time, each
# with all its cases in one process; then the real lanfeed.exe on Xvfb
# (tests/windows/lanfeed_exe_test.sh, from the zip tools/package-windows.sh makes).
#   tools/test-windows.sh
# The whole Wine stage runs in a network namespace of its own (root: unshare
# -n; otherwise inside a user namespace, unshare -rn) and on an Xvfb display
# of its own (the Win32 shell's tests make windows), with its loopback up:
# the tests bind UDP ports 69 and 9978 there, and wineserver, which makes the
# sockets, is started inside it. Wine gets a prefix of its own in a temporary
# folder, removed at the end with its wineserver stopped. The cases Wine
# cannot run are listed, with the reason, in tests/wine_skips.txt; every case
# that ran and every one skipped is printed, and any failure fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$root/build-win
skips_file=$root/tests/wine_skips.txt

if [ "${LANFEED_WINE_STAGE:-}" != inside ]; then
    tools/build-windows.sh
    export LANFEED_WINE_STAGE=inside
    # A display of its own (Xvfb) for the programs that make windows.
    display=(xvfb-run -a -s "-screen 0 1024x768x24")
    if [ "$(id -u)" -eq 0 ]; then
        exec unshare --net -- "${display[@]}" "$0" "$@"
    elif unshare --map-root-user --net true 2>/dev/null; then
        exec unshare --map-root-user --net -- "${display[@]}" "$0" "$@"
    fi
    echo "warning: no network namespace (neither root nor user namespaces): the tests" \
         "that need ports 69 and 9978 of their own will fail" >&2
    unset LANFEED_PRIVATE_NETWORK
    namespace=false
else
    ip link set lo up
    export LANFEED_PRIVATE_NETWORK=1
    namespace=true
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/lanfeed-wine.XXXXXX")
logs=$prefix/logs
mkdir -p "$logs"
export WINEPREFIX=$prefix/prefix WINEARCH=win64 WINEDEBUG=-all WINEPATH=
# No Mono or Gecko installer may pop up: .NET and the HTML engine are off.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    # This prefix's wineserver only, which ends its programs with it.
    WINEPREFIX=$prefix/prefix wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT

# Seconds since `start` (a date +%s.%N), to a tenth.
since() { awk -v start="$1" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - start }'; }

started=$(date +%s.%N)
mkdir -p "$WINEPREFIX"
# Started here, inside the namespace, and kept running between the programs,
# so that each does not start it anew.
wineserver -p
wine wineboot -i >"$logs/wineboot.log" 2>&1 || {
    cat "$logs/wineboot.log" >&2
    echo "error: wineboot failed" >&2
    exit 1
}
echo "Wine prefix ready in $(since "$started") s (network namespace: $namespace)"

# The skip list: "name — reason" lines.
declare -A skip_reason=()
while IFS= read -r line; do
    case "$line" in '#'* | '') continue ;; esac
    name=${line%% — *}
    skip_reason[$name]=${line#* — }
done <"$skips_file"
filter="*"
if [ ${#skip_reason[@]} -gt 0 ]; then
    filter="*-$(IFS=:; echo "${!skip_reason[*]}")"
fi

status=0
ran=0
failed=()
skipped_by_test=()
for program in "$dir"/tests/*.exe; do
    name=$(basename "$program" .exe)
    log=$logs/$name.log
    begin=$(date +%s.%N)
    rc=0
    timeout 900 wine "$program" --gtest_filter="$filter" --gtest_color=no >"$log" 2>&1 || rc=$?
    printf '\n== %s (%s s, exit %d)\n' "$name" "$(since "$begin")" "$rc"
    while IFS= read -r result; do
        case "$result" in
            *'[       OK ]'*) echo "  ran:     ${result#*] }"; ran=$((ran + 1)) ;;
            *'[  FAILED  ]'*' ms)'*)
                echo "  FAILED:  ${result#*] }"
                failed+=("${result#*] }") ;;
            *'[  SKIPPED ]'*' ms)'*)
                echo "  skipped: ${result#*] } (by the test itself)"
                skipped_by_test+=("${result#*] }") ;;
        esac
    done < <(tr -d '\r' <"$log")
    if [ "$rc" -ne 0 ]; then
        status=1
        # The whole output of a program that failed, crashed or hung.
        echo "  -- output of $name:"
        tr -d '\r' <"$log" | sed 's/^/  | /'
    fi
done

# The program itself, from the zip a user unpacks.
if [ -f "$dir/bin/lanfeed.exe" ]; then
    begin=$(date +%s.%N)
    tools/package-windows.sh "$dir" >"$logs/package.log"
    rc=0
    tests/windows/lanfeed_exe_test.sh "$dir/lanfeed-windows-x64.zip" "$dir/test-tools" \
        "${LANFEED_WINDOWS_SCREENSHOTS:-}" || rc=$?
    printf '== lanfeed.exe from the zip (%s s, exit %d)\n' "$(since "$begin")" "$rc"
    [ "$rc" -eq 0 ] || status=1
fi

echo
echo "== skipped under Wine (tests/wine_skips.txt):"
if [ ${#skip_reason[@]} -eq 0 ]; then
    echo "  none"
fi
for name in "${!skip_reason[@]}"; do
    echo "  $name — ${skip_reason[$name]}"
done
printf '\n== %d cases passed, %d failed, %d skipped by the list, %d skipped by the tests; %s s under Wine\n' \
    "$ran" "${#failed[@]}" "${#skip_reason[@]}" "${#skipped_by_test[@]}" "$(since "$started")"
exit "$status"
