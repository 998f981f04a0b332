// SPDX-License-Identifier: GPL-3.0-or-later
// morvex.exe as the teacher gets it: what its properties tell and how Windows is to run it.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/system_text.h"
#include "ui/layout.h"

namespace morvex::ui {
namespace {

// The program the build made, as Wine sees the root folder: drive Z:.
std::wstring ProgramPath() {
    return platform::Utf8ToWide(std::string("Z:") + MORVEX_PROGRAM_PATH);
}

class ProgramFile : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = ProgramPath();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource in " << MORVEX_PROGRAM_PATH;
        version.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, version.data()));
    }

    // The translation table: the languages and code pages the strings are given in.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    std::vector<Translation> Translations() {
        Translation* table = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(version.data(), L"\\VarFileInfo\\Translation",
                            reinterpret_cast<void**>(&table), &length)) {
            return {};
        }
        return {table, table + length / sizeof(Translation)};
    }

    // A string of the block the translation table leads to first, as Windows reads it.
    std::string Value(const char* name) {
        const std::vector<Translation> translations = Translations();
        if (translations.empty()) {
            ADD_FAILURE() << "no translation table";
            return {};
        }
        return BlockValue(translations.front().language, translations.front().codePage, name);
    }

    std::string BlockValue(WORD language, WORD codePage, const char* name) {
        wchar_t key[128];
        swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%hs", language, codePage, name);
        wchar_t* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(version.data(), key, reinterpret_cast<void**>(&text), &length)) {
            return "<none>";
        }
        // The length counts the closing zero where there is one.
        std::wstring value(text, length);
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        return platform::WideToUtf8(value);
    }

    std::vector<BYTE> version;
};

TEST_F(ProgramFile, VersionResourceNamesTheProgram) {
    // clang-format off
    const struct {
        const char* name;
        std::string value;
    } expected[] = {
        {"FileDescription", std::string(kWindowTitle)},
        {"ProductName", "Morvex"},
        {"FileVersion", MORVEX_VERSION},
        {"ProductVersion", MORVEX_VERSION},
        {"InternalName", "morvex"},
        {"OriginalFilename", "morvex.exe"},
    };
    // clang-format on
    for (const auto& field : expected) EXPECT_EQ(Value(field.name), field.value) << field.name;
    EXPECT_NE(Value("CompanyName"), "<none>");
    EXPECT_NE(Value("LegalCopyright").find("GPL-3.0-or-later"), std::string::npos);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD{MORVEX_VERSION_MAJOR} << 16 | MORVEX_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{MORVEX_VERSION_PATCH} << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// The resource, its block of strings and the translation table all say Russian (0x0419) and
// UTF-16 (1200), which is what windres writes the strings in.
TEST_F(ProgramFile, VersionResourceIsTaggedRussianThroughout) {
    constexpr WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
    static_assert(kRussian == 0x0419);
    constexpr WORD kUtf16 = 1200;

    const std::vector<Translation> translations = Translations();
    ASSERT_EQ(translations.size(), 1u) << "one translation, the strings' own";
    EXPECT_EQ(translations.front().language, kRussian);
    EXPECT_EQ(translations.front().codePage, kUtf16);
    EXPECT_EQ(BlockValue(kRussian, kUtf16, "ProductName"), "Morvex") << "no block 041904b0";
    EXPECT_EQ(BlockValue(0x0409, kUtf16, "ProductName"), "<none>") << "an English block";

    // The language the resource itself carries, which is what Explorer and FindResourceEx go by.
    HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    std::vector<WORD> languages;
    EnumResourceLanguagesW(program, RT_VERSION, MAKEINTRESOURCEW(1), AddLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    FreeLibrary(program);
    EXPECT_EQ(languages, std::vector<WORD>{kRussian});
}

TEST(ProgramManifest, AsksForTheClassicLookAtSystemDpiAsInvoker) {
    const std::wstring path = ProgramPath();
    HMODULE program = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest with id 1";
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    const std::string manifest(bytes, SizeofResource(program, found));
    FreeLibrary(program);

    for (const char* wanted : {
             "level=\"asInvoker\"", ">true</dpiAware>",
             "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
         }) {
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
    }
    // The version 6 controls would change the look the layout was drawn for.
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);

    // Windows itself takes it: an activation context is made from it.
    ACTCTXW context{};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE made = CreateActCtxW(&context);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (made != INVALID_HANDLE_VALUE) ReleaseActCtx(made);
}

}  // namespace
}  // namespace morvex::ui
