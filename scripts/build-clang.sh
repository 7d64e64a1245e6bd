#!/usr/bin/env bash
# Builds the whole project with clang 14 into build-clang/ (or $BUILD_DIR), warnings as errors,
# and runs every test there. Extra arguments go to ctest (for example -R ShapeList).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-clang}"
"$root/scripts/setup.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DSB_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
