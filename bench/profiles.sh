#!/bin/sh
# Start-up's reads of a Mail.ini with 1,000, 2,000 and 10,000 sender profiles (bench_profiles):
# the [Smtp] keys, the profile list and the mail configuration. Given a git revision, the same
# benchmark is first built against that revision's libraries in a temporary folder, so that one
# run shows before and after:
#
#   bench/profiles.sh [REVISION] [benchmark options]
#
#   BUILD_DIR      build folder of the working tree (default build)
#   BEFORE_FILTER  benchmarks run for REVISION (default 1,000 and 2,000 profiles: a store that
#                  reads the file once per key needs the square of the time, many minutes
#                  for 10,000; set it to "." to run them all)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    revision=$1
    shift
    old=$(mktemp -d)
    trap 'rm -rf "$old"' EXIT
    git -C "$root" archive "$revision" | tar -x -C "$old"
    cp "$root/bench/bench_profiles.cpp" "$old/bench/"
    grep -q bench_profiles "$old/bench/CMakeLists.txt" ||
        echo 'target_link_libraries(bench_profiles PRIVATE serienmail_merge)' \
            >>"$old/bench/CMakeLists.txt"
    cmake -S "$old" -B "$old/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$old/build" --target bench_profiles -j2 >/dev/null
    echo "== $revision"
    "$old/build/bin/bench_profiles" "--benchmark_filter=${BEFORE_FILTER:-/(1000|2000)\$}" "$@"
fi

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_profiles -j2 >/dev/null
echo "== working tree"
"$build/bin/bench_profiles" "$@"
