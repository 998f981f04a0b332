#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one of the README's commands in a fresh minimal Debian, as a new user's machine would be:
#
#   bash .ci/fresh_debian.sh <bookworm|trixie> <test|start|release> [option ...]
#
# The machine is made anew each time (debootstrap minbase from the mirror this host's apt uses,
# then git) in a folder of its own, and removed afterwards: nothing of it is reused. From the host
# it takes this clone's committed history and nothing else. The command runs (as root unless
# --as-user) in a PID namespace of its own, so that the services the packages start (D-Bus, the
# speech server) end with it and unmounting is never blocked; proc, sys, dev and shm are mounted
# for it and unmounted after.
#
#   test     bash tools/test.sh                 every test and check
#   start    bash tools/run.sh                  the build and the program's start, watched by
#                                               .ci/program_starts.sh
#   release  bash tools/release.sh              the release's files in dist/
#
# Options, each making the machine more like one a newcomer has:
#
#   --russian-folder  the clone lies in "~/Загрузки/мой проект/morvex" (a Russian desktop's
#                     Downloads, a space in a folder's name) instead of ~/morvex
#   --no-lang         the command runs with no LANG at all, as on a fresh machine or from cron
#   --as-user         the command runs as an ordinary user, "uchitel", who may use sudo (with no
#                     password to type: nobody is there to type it), and installs the command's
#                     packages itself through sudo, as the README says; the machine gets sudo
#
# Exit 0 on success, 1 when the command failed, 3 when the mirror could not be reached or the
# machine could not be made (so that no test is blamed for it). Needs root and debootstrap.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)

usage() {
    echo "usage: .ci/fresh_debian.sh <bookworm|trixie> <test|start|release>" \
        "[--russian-folder] [--no-lang] [--as-user]" >&2
    exit 2
}
[ "$#" -ge 2 ] || usage
release=$1
command=$2
case "$release" in bookworm | trixie) ;; *) usage ;; esac
case "$command" in test | start | release) ;; *) usage ;; esac
shift 2
options="$*"
user="" home=/root folder=morvex lang=(LANG=C.UTF-8) include=git,ca-certificates
for option in "$@"; do
    case "$option" in
    --russian-folder) folder="Загрузки/мой проект/morvex" ;;
    --no-lang) lang=() ;;
    --as-user) user=uchitel home=/home/uchitel include=$include,sudo ;;
    *) usage ;;
    esac
done
folder=$home/$folder

say() { echo "fresh_debian [$release $command${options:+ $options}]: $*"; }
machine_fault() {
    say "$*" >&2
    exit 3
}
[ "$(id -u)" -eq 0 ] || machine_fault "needs root (debootstrap, chroot and the mounts)"
command -v debootstrap >/dev/null || machine_fault "debootstrap is missing: see tools/packages-test.txt"

# The mirror this host's apt uses, from a deb822 sources file or a one-line list.
mirror=${MORVEX_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)\/\{0,1\}$/\1/p' | head -n 1)
fi
if [ -z "$mirror" ]; then
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\{0,1\}\([^[:space:]]*\/debian\)\/\{0,1\}[[:space:]].*/\2/p' |
        head -n 1)
fi
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d "${MORVEX_CI_ROOT:-/var/tmp}/morvex-$release-$command.XXXXXX")
machine=$work/root
mounted=()
cleanup() {
    local status=$? point
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        point=${mounted[i]}
        umount -R "$point" 2>/dev/null || umount -R -l "$point" 2>/dev/null || true
    done
    if findmnt -rn -o TARGET | grep -q "^$machine/"; then
        say "something is still mounted under $machine; left in place" >&2
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

started=$(date +%s)
say "making a minimal $release from $mirror"
if ! debootstrap --variant=minbase --include="$include" "$release" "$machine" "$mirror" \
    >"$work/debootstrap.log" 2>&1; then
    tail -n 15 "$work/debootstrap.log" >&2
    if grep -qiE 'Failed getting release file|Couldn.t download|unable to connect|Could not resolve|Temporary failure' \
        "$work/debootstrap.log"; then
        machine_fault "the mirror $mirror cannot be reached; no test ran"
    fi
    machine_fault "debootstrap could not make the machine (the log is above); no test ran"
fi
# Every user may enter /: the tests that act as another user walk from it.
chmod 755 "$machine"
made=$(date +%s)
# What the machine's disk holds, in MB, for the README's figure of what the lists take.
disk_used() { du -sxm "$machine" | cut -f1; }
bare=$(disk_used)

mount_in() {
    local point=$machine/$1
    shift
    mkdir -p "$point"
    mount "$@" "$point"
    mounted+=("$point")
}
# The machine's root a mount point of its own, as a real machine's is: a PID or user namespace
# made inside it (the screen-reader check makes one) needs that to mount its own proc.
mount --bind "$machine" "$machine"
mounted+=("$machine")
mount_in proc -t proc proc
mount_in sys --rbind /sys
mount --make-rslave "$machine/sys"
mount_in dev --rbind /dev
mount --make-rslave "$machine/dev"
mount_in dev/shm -t tmpfs -o mode=1777 shm

if [ -n "$user" ]; then
    chroot "$machine" useradd --create-home --home-dir "$home" --shell /bin/bash "$user"
    chroot "$machine" usermod -a -G sudo "$user"
    echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$machine/etc/sudoers.d/$user"
    chmod 440 "$machine/etc/sudoers.d/$user"
    # As an installed system has it: sudo looks its host's name up.
    grep -qw "$(hostname)" "$machine/etc/hosts" 2>/dev/null ||
        echo "127.0.1.1 $(hostname)" >>"$machine/etc/hosts"
fi
# The clone's history alone: a clone of a clone, checked out at this commit.
mkdir -p "$(dirname "$machine$folder")"
git clone -q --no-hardlinks "$repo" "$machine$folder"
git -C "$machine$folder" checkout -q "$(git -C "$repo" rev-parse HEAD)"
[ -z "$user" ] || chroot "$machine" chown -R "$user:$user" "$home"

case "$command" in
test) lists='run test' run='bash .ci/desktop_left_alone.sh bash tools/test.sh' ;;
start) lists='run' run='bash .ci/program_starts.sh' ;;
release) lists='run release' run='bash tools/release.sh && ls -l dist && (cd dist && sha256sum -c SHA256SUMS)' ;;
esac

as_user=()
[ -z "$user" ] || as_user=(setpriv --reuid="$user" --regid="$user" --init-groups)
inside() {
    env -i HOME="$home" TERM="${TERM:-dumb}" "${lang[@]}" CI="${CI:-}" MORVEX_CI_FOLDER="$folder" \
        ${user:+USER="$user" LOGNAME="$user"} \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        unshare --pid --fork --mount-proc="$machine/proc" \
        chroot "$machine" "${as_user[@]}" bash -c "cd \"\$MORVEX_CI_FOLDER\" && $1"
}
# The command's own package lists first, timed apart, so that the download shows apart from the
# build and the tests; the command itself then finds them in, as it would on a second run.
say "installing the lists: $lists"
status=0
inside "bash tools/install-deps.sh $lists" || status=$?
installed=$(date +%s)
lists_took=$(($(disk_used) - bare))
if [ "$status" -eq 0 ]; then
    say "running: $run"
    inside "$run" || status=$?
fi
ended=$(date +%s)
say "the machine: $((made - started)) s (debootstrap); packages: $((installed - made)) s (download and install, $lists_took MB on disk); the command: $((ended - installed)) s; exit $status"
[ "$status" -eq 0 ] || exit 1
