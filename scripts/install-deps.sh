#!/bin/sh
# Installs, with apt-get, whatever of Serienmail's build and test dependencies is missing.
# Usage: scripts/install-deps.sh [extra Debian packages...]
set -eu
packages="build-essential cmake pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev \
libbenchmark-dev libssl-dev openssl python3 python3-aiosmtpd qt6-translations-l10n xvfb xauth $*"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
