#!/usr/bin/env bash
# Installs what lanfeed and its tests need, builds everything and runs every test:
#   tools/test.sh [-- ctest args]          the plain build (build/), then the
#       core built for Windows with its tests under Wine (build-win/,
#       tools/test-windows.sh), the core under ThreadSanitizer (build-tsan/),
#       the fuzz targets for LANFEED_FUZZ_SECONDS each (default 30;
#       build-fuzz/), and the whole suite under AddressSanitizer and
#       UndefinedBehaviorSanitizer (build-asan/)
#   tools/test.sh --plain [-- ctest args]  the plain build and suite only
# Each test process runs in a network namespace of its own: run as root, or on a
# kernel that allows unprivileged user namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."
plain_only=false
if [ "${1:-}" = --plain ]; then
    plain_only=true
    shift
fi
[ "${1:-}" = -- ] && shift
tools/install-deps.sh --tests

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

step "plain build and suite"
tools/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")
$plain_only && exit 0

step "Windows build under Wine"
tools/test-windows.sh
step "core under ThreadSanitizer"
tools/test-sanitizers.sh thread
step "fuzz targets, ${LANFEED_FUZZ_SECONDS:-30} s each"
tools/test-sanitizers.sh fuzz "${LANFEED_FUZZ_SECONDS:-30}"
step "whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
tools/test-sanitizers.sh address "$@"
step "done"
