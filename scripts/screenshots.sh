#!/bin/sh
# Renders the documentation's screenshots (docs/*.png) offscreen from the window's own tests.
# Usage: scripts/screenshots.sh [build folder, default build]
set -eu
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j2 --target test_ui
SERIENMAIL_SCREENSHOT_DIR="$(pwd)/docs" QT_QPA_PLATFORM=offscreen \
    "$build/bin/test_ui" --gtest_filter='Screenshot*'
