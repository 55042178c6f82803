#!/bin/sh
# Loads a generated list of 100,000 recipients into the recipient grid, and a 4 MiB binary file
# taken for a list (its faulty rows end in one summary).
# Goal: well under 1 s per load and under 200 MB peak memory for the whole process.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_recipient_list -j2 >/dev/null
/usr/bin/time -f 'process: wall %e s, peak memory %M KiB' \
    "$build/bin/bench_recipient_list" "$@"
