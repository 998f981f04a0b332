// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/file_owner.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace morvex::platform {
namespace {

// The running user's SID as text, "S-1-5-21-...".
std::string UserSid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // 64 DWORDs are 256 bytes, room for the TOKEN_USER and for the SID its pointer leads to, which
    // lies in this same buffer. The buffer must therefore outlive the conversion to text below.
    std::vector<DWORD> buffer(64);
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(),
                                    static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &size));
    CloseHandle(token);
    char* text = nullptr;
    EXPECT_TRUE(
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
    // The text stays null when the conversion fails, and a std::string must not be built from
    // null. The copy is taken before LocalFree releases the text.
    std::string sid = text != nullptr ? text : "";
    LocalFree(text);
    return sid;
}

TEST(FileOwnerTest, OnlyTheUserAndTheSystemAreTrusted) {
    const std::string user = UserSid();
    // The account next to the user's: the same machine, one number on.
    const std::size_t last = user.rfind('-');
    // A SID ending in "-1001" gives one ending in "-1002": all but the last number agree, so
    // comparing only the machine's part would wrongly yield User.
    const std::string neighbour =
        user.substr(0, last + 1) + std::to_string(std::stoul(user.substr(last + 1)) + 1);
    struct Case {
        const char* who;
        std::string sid;
        FileOwner owner;
    };
    const Case cases[] = {
        {"the user", user, FileOwner::User},
        {"LocalSystem", "S-1-5-18", FileOwner::System},
        {"Administrators", "S-1-5-32-544", FileOwner::System},
        {"Users", "S-1-5-32-545", FileOwner::Other},
        // What FAT and exFAT report for every file: they keep no owners.
        {"Everyone", "S-1-1-0", FileOwner::Nobody},
        {"the next account", neighbour, FileOwner::Other},
        {"an account of another machine", "S-1-5-21-1-2-3-1001", FileOwner::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + " " + c.sid);
        PSID sid = nullptr;
        // Ends the test on failure, so OwnerKind never gets a null SID.
        ASSERT_TRUE(ConvertStringSidToSidA(c.sid.c_str(), &sid));
        EXPECT_EQ(OwnerKind(sid), c.owner);
        LocalFree(sid);
    }
}

TEST(FileOwnerTest, AFileTheUserMadeIsTheUsers) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "morvex-file-owner-test";
    const HANDLE file = CreateFileW(path.c_str(), READ_CONTROL, 0, nullptr, CREATE_ALWAYS,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Starts as a wrong answer, so a call that succeeds without setting it still fails the test.
    FileOwner owner = FileOwner::Other;
    EXPECT_EQ(OwnerOfFile(file, owner), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(owner, FileOwner::User);
    CloseHandle(file);
}

}  // namespace
}  // namespace morvex::platform
