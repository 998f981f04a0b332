#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a small tmpfs of its own mounted, its path in MORVEX_SMALL_DISK, so that a
# test under Wine meets a real full disk. Where mounting is refused (no root, no capability), the
# command runs anyway and MORVEX_SMALL_DISK_REFUSED says why, for the test to skip with.
case " $* " in
    *" --gtest_list_tests "*) exec "$@" ;;
esac
disk=$(mktemp -d "${TMPDIR:-/tmp}/morvex-small-disk.XXXXXX") || exit 1
if refusal=$(mount -t tmpfs -o size=1m,mode=0777 morvex-small-disk "$disk" 2>&1); then
    # A test stopped from outside (a timeout) still gives its disk back.
    trap 'umount -l "$disk"; rmdir "$disk"; exit 1' HUP INT TERM
    MORVEX_SMALL_DISK=$disk "$@"
    status=$?
    trap - HUP INT TERM
    umount "$disk" || status=1
else
    MORVEX_SMALL_DISK_REFUSED="mounting a small tmpfs was refused: $refusal" "$@"
    status=$?
fi
rmdir "$disk"
exit $status
