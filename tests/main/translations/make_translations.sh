#!/usr/bin/env bash
# Rebuilds the test translation files (.qm) from their sources (.ts) with Qt's lrelease
# (Debian package qt6-l10n-tools). Italian is left out on purpose: it stands for a missing file.
set -euo pipefail
cd "$(dirname "$0")"
lrelease=/usr/lib/qt6/bin/lrelease
for ts in *.ts; do
    "$lrelease" -silent "$ts" -qm "${ts%.ts}.qm"
done
