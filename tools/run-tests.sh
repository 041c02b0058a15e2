#!/usr/bin/env bash
# Runs every test of a build folder. Services the suites need are started here.
# A sanitizer build (SLATIX_SANITIZE) runs with the sanitizers' options and
# without the fuzz label (the fuzz targets carry their own sanitizers and have
# run in the plain build already) and without the browser label.
#   tools/run-tests.sh [build folder] [more ctest arguments]
set -euo pipefail
build=${1:-build}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
cd "$build"
args=()
if grep -q '^SLATIX_SANITIZE:BOOL=ON$' CMakeCache.txt 2>/dev/null; then
    # Undefined behaviour and leaks fail the test, with a stack to read.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
    # The browser suite starts the web engine and takes minutes under the
    # sanitizers; it runs in the plain build. SLATIX_ASAN_SKIP_LABELS=fuzz takes
    # it in (the suite sets its own sanitizer options in tests/Slatix/web).
    args+=(-LE "${SLATIX_ASAN_SKIP_LABELS:-fuzz|browser}")
fi
ctest --output-on-failure -j "$(nproc)" --timeout 600 "${args[@]}" "$@"
