#!/usr/bin/env bash
# Sets up, builds (Release) and starts the program with any arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAF_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc)"

app=build-release/main/LeafSight
if [ -x "$app" ]; then
    exec "$app" "$@"
fi
echo "Built the libraries in build-release/; the LeafSight program itself is not part of the tree yet."
