#!/bin/sh
# Configures and builds Serienmail into build/ (or $BUILD_DIR). Extra arguments go to cmake's
# configure step (-DSERIENMAIL_SANITIZE=ON, -DSERIENMAIL_BUILD_TESTS=OFF, ...).
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
