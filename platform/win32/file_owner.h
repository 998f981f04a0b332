// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whose a file is: what the run's files ask before they follow a link at a final name or sweep
// a leftover side name.

#include <windows.h>

#include <vector>

namespace morvex::platform {

enum class FileOwner {
    User,    // the running user: the token's user, or the owner the token gives its new files
    System,  // LocalSystem or the Administrators group, the system's own as root is on POSIX
    // nobody: the world (Everyone), which FAT and exFAT report as the owner of every file, since
    // they keep no owners; on a disk that keeps them nobody but an administrator can give a file
    // that owner
    Nobody,
    Other,  // anybody else
};

FileOwner OwnerKind(PSID owner);

// The running user's SID, as the process's token gives it, in buffer (kept aligned for the
// numbers inside); null where the token cannot be read.
PSID TokenUserSid(std::vector<DWORD>& buffer);

// Whether the volume a path lies on keeps no owners (FAT, exFAT), where it says so.
bool VolumeKeepsNoOwners(const wchar_t* path);

// The owner of an open file (a handle with READ_CONTROL). Returns ERROR_SUCCESS, else the
// system's code for why the owner could not be read.
DWORD OwnerOfFile(HANDLE file, FileOwner& owner);

}  // namespace morvex::platform
