#!/usr/bin/env bash
# Tries Tolvane as a new user would on a fresh Debian 12 machine: builds a
# minimal Debian 12 root from Debian's mirror (nothing from this machine's apt
# cache or configuration), copies a clean clone of this repository into it and
# runs ./test and then ./run there as root. A package that
# scripts/install-deps.sh forgets shows up here, not on a user's machine.
#
# Run it by hand, as root, whenever a dependency changes; CI does not run it.
# It clones the repository at HEAD: uncommitted changes are not tried.
# It needs network access to deb.debian.org and takes a while (it builds
# everything twice, with all cores).
#
# TOLVANE_FRESH_KEEP=1 keeps the root (unmounted) for a look afterwards; its
# path is printed at the end. Remove it by hand.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-machine-check: run as root (it builds a root file system and uses chroot)." >&2
    exit 1
fi

repository=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
head=$(git -C "$repository" rev-parse HEAD)
mirror=http://deb.debian.org/debian
root=
mounted=()
failed_step=

# Unmounts whatever is still mounted below the root, deepest and latest first,
# lazily when busy. Answers false when something stays mounted.
unmount_below_root() {
    local point
    local -a points
    mapfile -t points < <(awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' \
                              /proc/self/mountinfo | tac)
    for point in "${points[@]}"; do
        umount "$point" 2>/dev/null || umount --lazy "$point" 2>/dev/null || true
    done
    ! awk -v root="$root" '$5 == root || index($5, root "/") == 1 { found = 1 } END { exit !found }' \
        /proc/self/mountinfo
}

finish() {
    local status=$?
    trap - EXIT
    set +e
    if [ -n "$root" ] && [ -d "$root" ]; then
        local i
        for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
            umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}"
        done
        if ! unmount_below_root; then
            echo "fresh-machine-check: something is still mounted below $root; not removing it." >&2
            [ "$status" -ne 0 ] || status=1
        elif [ "${TOLVANE_FRESH_KEEP:-}" = 1 ]; then
            echo "Kept the root $root (remove it by hand)."
        else
            # --one-file-system: never follow into a mount that appeared meanwhile.
            rm -rf --one-file-system "$root"
        fi
    fi
    local elapsed=$SECONDS
    printf 'Total run time: %dm%02ds\n' $((elapsed / 60)) $((elapsed % 60))
    if [ "$status" -eq 0 ]; then
        echo "PASS: ./test and ./run pass on a fresh Debian 12 root (commit $head)."
    else
        echo "FAIL: stopped at ${failed_step:-the start} with exit status $status on a fresh Debian 12 root (commit $head)."
    fi
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! command -v mmdebstrap >/dev/null; then
    echo "Installing mmdebstrap"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq mmdebstrap
fi

root=$(mktemp -d /var/tmp/tolvane-fresh.XXXXXX)
chmod 0755 "$root"  # apt's unprivileged download user must reach /var inside

failed_step="making the root"
mmdebstrap --variant=minbase bookworm "$root" "$mirror"

failed_step="copying the repository"
git clone --quiet --no-checkout "$repository" "$root/root/tolvane"
git -C "$root/root/tolvane" checkout --quiet "$head"
cp --remove-destination --dereference /etc/resolv.conf "$root/etc/resolv.conf"

failed_step="mounting /proc, /dev/shm and /dev/pts"
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
mkdir -p "$root/dev/shm" "$root/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
mounted+=("$root/dev/shm")
# A terminal of its own for apt's log; the machine's terminals stay outside.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
mounted+=("$root/dev/pts")

# A clean environment, as after a login on the new machine.
in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd /root/tolvane && $1"
}

failed_step=./test
in_root ./test
failed_step=./run
in_root ./run
failed_step=
