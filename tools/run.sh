#!/usr/bin/env bash
# Installs what lanfeed needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh -DLANFEED_BUILD_TESTS=OFF -DLANFEED_BUILD_BENCH=OFF
if [ "$(id -u)" -ne 0 ]; then
    # UDP port 69 is below 1024: let the program bind it without root.
    sudo setcap cap_net_bind_service=+ep build/bin/lanfeed
fi
exec build/bin/lanfeed "$@"
