// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/cp1251.h"

#include <gtest/gtest.h>

#include <string>

#include "generation/utf8.h"

namespace morvex {
namespace {

// Checks the mapping between Windows-1251 bytes and Unicode in both directions. The first test
// decodes each byte from 0x80 to 0xFF to UTF-8, reduces that to one code point and encodes it
// again by code point and by text, expecting the starting byte from both. The second starts from
// UTF-8, where characters outside the page, malformed sequences and texts that are not exactly one
// character give no byte.
TEST(Cp1251, EveryHighByteRoundTripsExcept0x98) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        const char byte = static_cast<char>(b);
        const std::string utf8 = DecodeCp1251(std::string(1, byte));
        if (b == 0x98) {
            // The one byte the code page leaves without a character.
            EXPECT_EQ(CodePointFromCp1251(byte), std::nullopt);
            EXPECT_EQ(utf8, "\uFFFD");
            continue;
        }
        const auto cp = utf8::SoleCharacter(utf8);
        ASSERT_TRUE(cp.has_value()) << utf8;
        EXPECT_GE(*cp, 0xA0u) << "a high byte decodes to no control";
        EXPECT_EQ(Cp1251FromCodePoint(*cp), byte);
        EXPECT_EQ(Cp1251FromUtf8Char(utf8), byte);
    }
}

TEST(Cp1251, KnownCharactersAndOnesThePageLacks) {
    // clang-format off
    const struct { const char* utf8; std::optional<char> byte; } cases[] = {
        {"А", '\xC0'}, {"я", '\xFF'}, {"Ё", '\xA8'}, {"ё", '\xB8'}, {"№", '\xB9'},
        {"€", '\x88'}, {"\u00A0", '\xA0'}, {"x", 'x'},
        {"\u0100", std::nullopt} /* Ā */, {"\u00E9", std::nullopt} /* é */,
        {"\U0001F600", std::nullopt}, {"\xD0", std::nullopt} /* cut short */,
        {"\xC0\x80", std::nullopt} /* overlong NUL */, {"\xED\xA0\x80", std::nullopt} /* surrogate */,
        {"ab", std::nullopt}, {"", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Cp1251FromUtf8Char(c.utf8), c.byte);
    }
    // Evaluated while compiling, so a wrong mapping stops the build. Seven letters become seven
    // bytes.
    static_assert(Cp1251(u8"Задание").View() == "\xC7\xE0\xE4\xE0\xED\xE8\xE5");
}

}  // namespace
}  // namespace morvex
