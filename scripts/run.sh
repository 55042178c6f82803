#!/bin/sh
# Installs what is missing, builds, and starts Serienmail (arguments are passed on).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DSERIENMAIL_BUILD_TESTS=OFF
exec "${BUILD_DIR:-build}/bin/serienmail" "$@"
