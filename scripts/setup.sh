#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config python3
    qt6-base-dev qt6-base-dev-tools libgl-dev libpoppler-qt6-dev
    poppler-utils qpdf xvfb xauth xdotool fonts-dejavu-core fonts-noto-cjk
    qt6-image-formats-plugins
    qt6-l10n-tools
    libgoogle-perftools-dev
    libpoppler-private-dev
    libxcb1-dev
    libfontconfig-dev
    libcurl4-openssl-dev
    zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
