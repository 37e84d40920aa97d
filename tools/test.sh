#!/usr/bin/env bash
# Installs what lanfeed and its tests need, builds everything and runs every test.
# Each test process runs in a network namespace of its own: run as root, or on a
# kernel that allows unprivileged user namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests
tools/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
