#!/usr/bin/env bash
# Installs what lanfeed needs from Debian 12's packages.
#   tools/install-deps.sh          build and run
#   tools/install-deps.sh --tests  also the test peers (TFTP clients, Xvfb ...) and clang
#                                  with libFuzzer for the fuzz targets
#   tools/install-deps.sh --bench  also the benchmark rivals (tftpd-hpa; atftpd's libraries)
#   tools/install-deps.sh --windows  also the Windows cross compiler (mingw-w64), GoogleTest's
#                                  sources to build for it, and Wine to run its tests
set -euo pipefail

# qt6-qpa-plugins: Qt's VNC platform, for machines without a display (README).
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libcap2-bin
          qt6-qpa-plugins)
for arg in "$@"; do
    case "$arg" in
        --tests) packages+=(libgtest-dev xvfb xauth xdotool x11-utils tftp-hpa atftp curl busybox
                            nftables iproute2 python3 procps clang libclang-rt-dev
                            desktop-file-utils qemu-system-arm u-boot-qemu bindfs
                            qemu-system-x86 ipxe-qemu qemu-system-data) ;;
        # atftpd itself is unpacked by bench/tftp/tftp_rtt_bench.sh, since its
        # package conflicts with tftpd-hpa's; these are the libraries it needs.
        --bench) packages+=(tftpd-hpa tftp-hpa atftp curl busybox iproute2 util-linux procps libwrap0 libpcre2-8-0 xvfb xdotool) ;;
        # wine64 alone runs 64-bit programs; no 32-bit architecture is added.
        # binutils-mingw-w64-x86-64 has windres, which makes the language libraries.
        # xvfb, xdotool, tftp-hpa, atftp and curl: lanfeed.exe is tested on a display of
        # its own, fetched from by real clients; zip makes its package.
        --windows) packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64 iproute2
                              util-linux python3 xvfb xauth xdotool tftp-hpa atftp curl zip unzip) ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
