#!/usr/bin/env bash
# Builds one libFuzzer target with clang 14 into build-fuzz/ (or $BUILD_DIR) and runs it on
# its corpus for SECONDS. Exits non-zero when the run finds a crash, a leak or a hang; the
# input that did it lands in build-fuzz/fuzz-crashes/TARGET/.
# Usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]   (targets: fuzz/fuzz_*.cpp)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
if [[ $# -lt 2 ]]; then
    echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
    echo "targets: $(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
    exit 2
fi
target="$1"
seconds="$2"
shift 2
if [[ ! -f "$root/fuzz/$target.cpp" ]]; then
    echo "scripts/fuzz.sh: no fuzz target $target (fuzz/$target.cpp)" >&2
    exit 2
fi

# FUZZ_PREBUILT=1 skips the build (scripts/fuzz-all.sh builds every target once first).
if [[ "${FUZZ_PREBUILT:-0}" != 1 ]]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DSB_FUZZ=ON -DSB_WERROR=ON \
        -DSB_BUILD_TESTS=OFF -DSB_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --parallel "${JOBS:-6}" --target "$target"
fi

# New inputs go to the working corpus (the first folder), never to the committed seeds.
work="$build/fuzz-corpus/$target"
seeds="$build/fuzz-seeds/$target"
crashes="$build/fuzz-crashes/$target"
mkdir -p "$work" "$crashes" "$root/fuzz/corpus/$target"
rm -rf "$seeds"
"$root/fuzz/seed-corpus.sh" "$target" "$seeds" "$build"

options=(-max_total_time="$seconds" -timeout=20 -print_final_stats=1 -artifact_prefix="$crashes/")
[[ -f "$root/fuzz/dict/$target.dict" ]] && options+=(-dict="$root/fuzz/dict/$target.dict")
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
exec "$build/bin/$target" "${options[@]}" "$@" "$work" "$root/fuzz/corpus/$target" "$seeds"
