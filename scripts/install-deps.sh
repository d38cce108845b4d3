#!/usr/bin/env bash
# Installs the system packages that building and testing Tolvane needs,
# and only those that are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git sed
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
    qt6-multimedia-dev libqt6uitools6 libqt6designer6 libqt6svg6
    qt6-qpa-plugins libgl-dev libqt6opengl6-dev libtclap-dev libpcre2-dev
    tango-icon-theme xvfb xauth openbox x11-utils libxtst6 fonts-liberation2 locales
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests of texts that must not follow the user's locale run under a
# decimal-comma locale: generate de_DE.UTF-8 once. It is also enabled in
# /etc/locale.gen, so a later locale-gen keeps it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "Generating the locale de_DE.UTF-8"
    if [ -f /etc/locale.gen ] && grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
        "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -qs '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
        echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    aliases=()
    if [ -f /usr/share/locale/locale.alias ]; then
        aliases=(-A /usr/share/locale/locale.alias)
    fi
    # localedef answers 1 for mere warnings; whether the locale exists decides.
    "${sudo_cmd[@]}" localedef -i de_DE -c -f UTF-8 "${aliases[@]}" de_DE.UTF-8 || true
    if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
        echo "install-deps: could not generate the locale de_DE.UTF-8" >&2
        exit 1
    fi
fi
