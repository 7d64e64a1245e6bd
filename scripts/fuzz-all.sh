#!/usr/bin/env bash
# Builds every libFuzzer target with clang 14 into build-fuzz/ (or $BUILD_DIR) and runs each on
# its corpus for SECONDS (default 30), several at once. Prints one line per target (runs,
# executions, result) and exits non-zero when any target found a crash, a leak or a hang; its
# log and the input that did it are in build-fuzz/fuzz-logs/ and build-fuzz/fuzz-crashes/TARGET/.
# CI runs it after the tests.
# Usage: scripts/fuzz-all.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-30}"
logs="$BUILD_DIR/fuzz-logs"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$BUILD_DIR" -DSB_FUZZ=ON -DSB_WERROR=ON \
    -DSB_BUILD_TESTS=OFF -DSB_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target fuzz_all
mkdir -p "$logs"

targets=()
for source in "$root"/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
# Each target runs one process; keep a core free for the rest of the machine.
slots=$(( $(nproc) > 2 ? $(nproc) - 1 : 1 ))

# Each run leaves its exit status in TARGET.rc, whichever wait reaps it.
for target in "${targets[@]}"; do
    while (( $(jobs -rp | wc -l) >= slots )); do
        wait -n || true
    done
    rm -f "$logs/$target.rc"
    ( status=0
      FUZZ_PREBUILT=1 "$root/scripts/fuzz.sh" "$target" "$seconds" >"$logs/$target.log" 2>&1 || status=$?
      echo "$status" >"$logs/$target.rc" ) &
done
wait

failed=0
for target in "${targets[@]}"; do
    if [[ "$(cat "$logs/$target.rc" 2>/dev/null)" == 0 ]]; then
        result="clean"
    else
        result="FAILED (see $logs/$target.log)"
        failed=1
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$target.log" | tail -n 1)"
    printf '%-22s %4ss %10s executions  %s\n' "$target" "$seconds" "${runs:-?}" "$result"
done
if (( failed )); then
    for target in "${targets[@]}"; do
        grep -h -A 30 -m 1 -E "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|==ERROR" \
            "$logs/$target.log" 2>/dev/null | head -n 40 || true
    done
    exit 1
fi
