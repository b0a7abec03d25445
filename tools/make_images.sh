#!/usr/bin/env bash
# Rebuilds every picture of main/img/ and its resource file img.qrc from tools/imagegen.
# Usage: tools/make_images.sh   (needs the Qt 6 development packages of scripts/setup.sh)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT

cmake -S "$root/tools/imagegen" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/imagegen" "$root/main/img"
