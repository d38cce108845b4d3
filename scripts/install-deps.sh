#!/usr/bin/env bash
# Installs the system packages that building and testing Tolvane needs,
# and only those that are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git sed
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
    qt6-multimedia-dev libqt6uitools6 libqt6designer6 libqt6svg6
    qt6-qpa-plugins libgl-dev libqt6opengl6-dev libtclap-dev
    tango-icon-theme xvfb xauth fonts-liberation2
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
