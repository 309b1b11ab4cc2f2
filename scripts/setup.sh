#!/usr/bin/env bash
# Installs every Debian 12 package the workstation needs to build, run and test. Idempotent; run as root.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 qt6-translations-l10n qt6-image-formats-plugins
  libgl-dev libxkbcommon-dev libx11-dev libxtst-dev
  libsqlite3-dev sqlite3
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  fp-utils libchm-dev
  libsodium-dev libqpdf-dev
  libfreexl-dev
  fonts-noto-cjk python3-fonttools
  cups printer-driver-cups-pdf
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick poppler-utils man-db openbox
  libdcmtk-dev dcmtk orthanc dicom3tools libssl-dev
  qt6-charts-dev libqt6opengl6-dev
  libpq-dev postgresql-15
  debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
