#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the fuzzer for a bounded
# time, the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# whole suite as released. Ends with ctest's summary of the last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
fuzz_seconds=${FORMULON_FUZZ_SECONDS:-60}

echo "== fuzzing the reader for ${fuzz_seconds} s"
CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j"$jobs"
found=$(mktemp -d)
mkdir "$found/new"
trap 'rm -rf "$found"' EXIT
if ! build-fuzz/fuzz_read_integer -max_total_time="$fuzz_seconds" -max_len=40000 -timeout=5 \
    -print_final_stats=1 "$found/new" fuzz/corpus >"$found/log" 2>&1; then
    cat "$found/log"
    exit 1
fi
grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' "$found/log"

echo "== the suite with sanitizers"
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

echo "== the suite"
cmake --preset default
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"
