// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/file_owner.h"

#include <aclapi.h>

#include <vector>

namespace morvex::platform {
namespace {

// The token's user and the owner it gives new files: the same SID for most users, the
// Administrators group for an elevated administrator.
bool IsTokenOwnSid(PSID owner) {
    HANDLE token = nullptr;
    // An unreadable token counts as no match, so OwnerKind goes on to judge the SID by the
    // well-known ones.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    bool own = false;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        // Called without a buffer only to learn the size; a size still 0 skips this kind, and the
        // other may still match.
        GetTokenInformation(token, kind, nullptr, 0, &size);
        if (size == 0) continue;
        // SIDs inside hold 32-bit numbers: keep the buffer aligned for them.
        std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        if (!GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
        const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
        // The SID points into this pass's buffer, so it is compared before the buffer goes.
        if (EqualSid(sid, owner)) {
            own = true;
            break;
        }
    }
    CloseHandle(token);
    return own;
}

}  // namespace

// The SID returned points into buffer, so the caller must keep buffer alive and unchanged while
// using it.
PSID TokenUserSid(std::vector<DWORD>& buffer) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // Rounds up to whole DWORDs: 44 bytes take 11, 45 take 12.
    buffer.assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    const bool read =
        size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
    CloseHandle(token);
    return read ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

FileOwner OwnerKind(PSID owner) {
    if (owner == nullptr || !IsValidSid(owner)) return FileOwner::Other;
    // Asked before the well-known SIDs: for an elevated administrator the token's owner is the
    // Administrators group, which must come out as User here and as System for everybody else.
    if (IsTokenOwnSid(owner)) return FileOwner::User;
    if (IsWellKnownSid(owner, WinLocalSystemSid) ||
        IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        return FileOwner::System;
    }
    if (IsWellKnownSid(owner, WinWorldSid)) return FileOwner::Nobody;
    return FileOwner::Other;
}

// A failed query also gives false, so a volume that cannot be asked is treated as one that keeps
// owners.
bool VolumeKeepsNoOwners(const wchar_t* path) {
    wchar_t root[MAX_PATH + 1] = {};
    DWORD flags = 0;
    return GetVolumePathNameW(path, root, MAX_PATH + 1) &&
           GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_PERSISTENT_ACLS) == 0;
}

DWORD OwnerOfFile(HANDLE file, FileOwner& owner) {
    PSID sid = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid,
                                        nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return error;
    // The SID lies inside the descriptor, so it is classified before the descriptor is freed; on
    // the failure return above, owner keeps the caller's value.
    owner = OwnerKind(sid);
    LocalFree(descriptor);
    return ERROR_SUCCESS;
}

}  // namespace morvex::platform
