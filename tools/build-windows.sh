#!/usr/bin/env bash
# Cross-compiles the program (build-win/bin/lanfeed.exe, the Win32 shell:
# -DLANFEED_SHELL=win32), the service core's tests and the language libraries
# for 64-bit Windows into build-win/ (mingw-w64, no Qt), then checks that the
# programs need no DLL beyond the system's own and that the language libraries
# are resources alone.
#   tools/build-windows.sh [cmake args]
# Installs what it needs first (tools/install-deps.sh --windows).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --windows

dir=build-win
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=tools/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DLANFEED_CORE_ONLY=OFF -DLANFEED_SHELL=win32 \
    -DLANFEED_BUILD_TESTS=ON "$@"
cmake --build "$dir" -j"$(nproc)"

# Linked with -static, a program imports the system's DLLs only; anything else
# (libwinpthread-1.dll, libstdc++-6.dll, libgcc_s_seh-1.dll) would have to lie
# beside it on every Windows machine.
allowed='^(KERNEL32|msvcrt|WS2_32|ADVAPI32|USER32|GDI32|COMCTL32|COMDLG32|SHELL32|OLE32|IPHLPAPI|bcrypt|ntdll)\.dll$'
status=0
if [ -f "$dir/bin/lanfeed.exe" ]; then
    echo "DLLs imported by $dir/bin/lanfeed.exe:"
    x86_64-w64-mingw32-objdump -p "$dir/bin/lanfeed.exe" | grep 'DLL Name'
else
    echo "error: $dir/bin/lanfeed.exe was not built" >&2
    status=1
fi
for program in "$dir"/bin/lanfeed.exe "$dir"/tests/*.exe "$dir"/bin/*.dll; do
    while read -r dll; do
        if ! grep -Eiq "$allowed" <<<"$dll"; then
            echo "error: $program imports $dll, which is no system DLL" >&2
            status=1
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
done

# A language library is loaded as data, never run: it must hold resources only
# (one .rsrc section), import nothing at all, not even the system's DLLs, and
# have no entry point.
for library in "$dir"/bin/vizize_*.dll; do
    name=$(basename "$library")
    imports=$(x86_64-w64-mingw32-objdump -p "$library" | sed -n 's/^\s*DLL Name: //p')
    entry=$(x86_64-w64-mingw32-objdump -p "$library" | sed -n 's/^AddressOfEntryPoint\s*//p')
    sections=$(x86_64-w64-mingw32-objdump -h "$library" | awk '$1 ~ /^[0-9]+$/ { print $2 }' |
        tr '\n' ' ')
    if [ -n "$imports" ]; then
        echo "error: $name imports $(tr '\n' ' ' <<<"$imports"); a language library imports nothing" >&2
        status=1
    fi
    if [ -z "$entry" ] || [ -n "${entry//0/}" ]; then
        echo "error: $name has an entry point ($entry); a language library has none" >&2
        status=1
    fi
    if [ "$sections" != ".rsrc " ]; then
        echo "error: $name has the sections $sections; a language library has .rsrc alone" >&2
        status=1
    fi
    echo "$name: $(stat -c %s "$library") bytes, sections: $sections, imports: ${imports:-none}," \
        "entry point: ${entry:-?}"
done
exit "$status"
