#!/usr/bin/env bash
# Builds and tests lanfeed under a sanitizer, each in a build directory of its own:
#   tools/test-sanitizers.sh address [ctest args]  build-asan: everything under
#       AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, the whole
#       suite, the real program it starts included
#   tools/test-sanitizers.sh thread [ctest args]   build-tsan: the core alone (no
#       Qt) under ThreadSanitizer, the core's tests
#   tools/test-sanitizers.sh fuzz [seconds]        build-fuzz: clang, the libFuzzer
#       targets over the core, each run for `seconds` (default 60)
# Any sanitizer report, in a test or in a program a test started, fails the run.
# Run tools/install-deps.sh --tests first (tools/test.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
kind=${1:?address, thread or fuzz}
shift

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
jobs=$(nproc)

case "$kind" in
    address)
        dir=build-asan
        # -O1 with line tables only: what AddressSanitizer's reports need, and a
        # build of everything in about 4 minutes instead of 7 at -O2 -g.
        config=(-DLANFEED_SANITIZE=address -DLANFEED_BUILD_BENCH=OFF
                "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1")
        # The checks of the tree itself run in the plain build; here they
        # would only build the core once more.
        [ $# -eq 0 ] && set -- -E '^(core_builds_without_qt|tree_has_no_include_circle)$' ;;
    thread)
        dir=build-tsan
        config=(-DLANFEED_SANITIZE=thread -DLANFEED_CORE_ONLY=ON) ;;
    fuzz)
        dir=build-fuzz
        seconds=${1:-60}
        [ $# -gt 0 ] && shift
        config=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLANFEED_FUZZ=ON
                -DLANFEED_FUZZ_SECONDS="$seconds") ;;
    *)
        echo "usage: $0 address|thread|fuzz" >&2
        exit 2 ;;
esac

cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${config[@]}"
cmake --build "$dir" -j"$jobs"

# Reports go to files named after the process, so that one in a program a test
# started (whose output the test may not show) still counts.
reports=$root/$dir/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:log_path=$reports/tsan"

status=0
if [ "$kind" = fuzz ]; then
    # libFuzzer prints its own findings and stops at the first; its output is
    # what tells them, so it stays on the terminal.
    unset ASAN_OPTIONS UBSAN_OPTIONS
    export ASAN_OPTIONS="detect_leaks=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    (cd "$dir" && ctest --output-on-failure -j"$jobs" -R '^fuzz_' "$@") || status=$?
    # How many inputs each target ran.
    grep -E '(Test: fuzz_|^Done [0-9]+ runs)' "$dir"/Testing/Temporary/LastTest.log || true
else
    (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@") || status=$?
fi

if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports:" >&2
    for report in "$reports"/*; do
        echo "== $report" >&2
        cat "$report" >&2
    done
    status=1
fi
exit "$status"
