#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
# LEAF_TSAN=1 builds and runs the tests under ThreadSanitizer instead (in build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
if [ "${LEAF_TSAN:-0}" = "1" ]; then
    dir=build-tsan
    flags=(-DLEAF_TSAN=ON)
else
    dir=build-asan
    flags=(-DLEAF_SANITIZE=ON)
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${flags[@]}" -DLEAF_BUILD_TESTS=ON
cmake --build "$dir" -j "$jobs"
cd "$dir"
ctest --output-on-failure -j "$jobs" ${LEAF_TEST_REGEX:+-R "$LEAF_TEST_REGEX"}
