#!/bin/sh
# Installs what is missing, then builds and runs every test without a display: once as the
# program is shipped (warnings are errors), once with AddressSanitizer and UBSan.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

run_suite() {
    (cd "$1" && ctest --output-on-failure --timeout 300 -j "$(nproc)")
}

BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh -DSERIENMAIL_BUILD_TESTS=ON -DSERIENMAIL_WERROR=ON -DSERIENMAIL_SANITIZE=OFF
run_suite "${BUILD_DIR:-build}"

SANITIZE_DIR=${SANITIZE_DIR:-build-sanitize}
BUILD_DIR=$SANITIZE_DIR BUILD_TYPE=Debug scripts/build.sh -DSERIENMAIL_BUILD_TESTS=ON -DSERIENMAIL_WERROR=ON \
    -DSERIENMAIL_SANITIZE=ON
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp} \
    run_suite "$SANITIZE_DIR"
