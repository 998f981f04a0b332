#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a small disk that makes no hard links mounted, its path in
# MORVEX_NO_LINKS_DISK, so that a test under Wine meets the copy a run makes where a hard link is
# refused (a FAT stick, some shares): Wine on the usual Linux file systems always manages the
# link. The disk is an exFAT image on a loop device, mounted through FUSE (exfat-fuse), which
# needs no file system of the kernel's own. Where that cannot be done (no root, no loop device,
# no FUSE, a program missing), the command runs anyway and MORVEX_NO_LINKS_DISK_REFUSED says why,
# for the test to skip with. The disk, its loop device and its image go again however the
# command ends.
case " $* " in
    *" --gtest_list_tests "*) exec "$@" ;;
esac

image=""
loop=""
disk=""
mounted=""
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    if [ -n "$mounted" ]; then
        # Wine's server may still be closing the ended test's files for a moment.
        tries=0
        until umount "$disk" 2>/dev/null; do
            tries=$((tries + 1))
            if [ "$tries" -ge 50 ]; then
                umount -l "$disk"
                break
            fi
            sleep 0.1
        done
    fi
    # Busy for as long as the file system's process lives: the kernel then detaches it itself.
    [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null
    [ -z "$disk" ] || rmdir "$disk"
    [ -z "$image" ] || rm -f "$image"
}
child=""
trap cleanup EXIT
# A test stopped from outside (a timeout) is ended too, and its disk goes with it.
trap '[ -z "$child" ] || kill "$child" 2>/dev/null; exit 1' HUP INT TERM

# The first step that fails says why the disk cannot be had.
refusal=""
refuse() { [ -n "$refusal" ] || refusal="$1"; }
[ "$(id -u)" -eq 0 ] || refuse "mounting a disk without hard links needs root"
for program in mkfs.exfat losetup mount.exfat-fuse; do
    command -v "$program" >/dev/null 2>&1 || refuse "$program is not installed (exfatprogs, exfat-fuse)"
done
[ -n "$refusal" ] || [ -c /dev/fuse ] || refuse "there is no /dev/fuse"
if [ -z "$refusal" ]; then
    image=$(mktemp "${TMPDIR:-/tmp}/morvex-no-links.XXXXXX") || exit 1
    disk=$(mktemp -d "${TMPDIR:-/tmp}/morvex-no-links-disk.XXXXXX") || exit 1
    # 2 MiB in clusters of 4 KiB: the space the test fills is counted in those.
    if ! output=$(truncate -s 2M "$image" 2>&1 && mkfs.exfat -b 4K -c 4K "$image" 2>&1); then
        refuse "making the exFAT image failed: $output"
    elif ! loop=$(losetup -f --show "$image" 2>&1); then
        refuse "no loop device could be had: $loop"
        loop=""
    elif ! output=$(mount.exfat-fuse -o umask=0 "$loop" "$disk" 2>&1); then
        refuse "mounting the exFAT disk was refused: $output"
    else
        mounted=yes
    fi
fi

# In the background, so that a signal is acted on while the test runs.
if [ -n "$mounted" ]; then
    MORVEX_NO_LINKS_DISK=$disk "$@" &
else
    MORVEX_NO_LINKS_DISK_REFUSED=$refusal "$@" &
fi
child=$!
wait "$child"
status=$?
child=""
exit "$status"
