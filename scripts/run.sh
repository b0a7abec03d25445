#!/usr/bin/env bash
# Sets up, builds (Release), installs the program as one folder and starts it:
#   build-release/install/<product name>.app/Contents/MacOS/LeafSight
# LEAF_INSTALL_PREFIX installs elsewhere. Arguments go to the program (files named there are not opened).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

prefix=${LEAF_INSTALL_PREFIX:-$PWD/build-release/install}
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAF_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc)"
cmake --install build-release --prefix "$prefix"

bundle=$(sed -n 's/^LEAF_BUNDLE_NAME:INTERNAL=//p' build-release/CMakeCache.txt)
app="$prefix/$bundle/Contents/MacOS/LeafSight"
echo "Installed: $prefix/$bundle"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<HINT
No display: the program needs a desktop session (X11 or Wayland) to show its window.
Start this command from a terminal inside the desktop, or for a look without one:
    xvfb-run -a -s "-screen 0 1280x1024x24" "$app"
HINT
    exit 1
fi
exec "$app" "$@"
