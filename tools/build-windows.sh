#!/usr/bin/env bash
# Cross-compiles the service core and its tests for 64-bit Windows into
# build-win/ (mingw-w64, no Qt: -DLANFEED_CORE_ONLY=ON), then checks that the
# programs need no DLL beyond the system's own.
#   tools/build-windows.sh [cmake args]
# Installs what it needs first (tools/install-deps.sh --windows).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --windows

dir=build-win
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DLANFEED_CORE_ONLY=ON -DLANFEED_BUILD_TESTS=ON "$@"
cmake --build "$dir" -j"$(nproc)"

# Linked with -static, a program imports the system's DLLs only; anything else
# (libwinpthread-1.dll, libstdc++-6.dll, libgcc_s_seh-1.dll) would have to lie
# beside it on every Windows machine.
allowed='^(KERNEL32|msvcrt|WS2_32|ADVAPI32|USER32|SHELL32|OLE32|IPHLPAPI|bcrypt|ntdll)\.dll$'
echo "DLLs imported by $dir/tests/tftp_packets_test.exe:"
x86_64-w64-mingw32-objdump -p "$dir/tests/tftp_packets_test.exe" | grep 'DLL Name'
status=0
for program in "$dir"/tests/*.exe "$dir"/bin/*.dll; do
    while read -r dll; do
        if ! grep -Eiq "$allowed" <<<"$dll"; then
            echo "error: $program imports $dll, which is no system DLL" >&2
            status=1
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
done
exit "$status"
