// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/paper_opener_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace morvex::ui {
namespace {

// Checks the plain string and number rules behind opening the paper, without starting an opener.
// They cover turning a path's bytes into a file URL, placing the paper's name in its folder, and
// choosing a reason for an opener's exit code. Each UrlCase pairs a raw path with the exact URL
// expected.
struct UrlCase {
    const char* path;
    const char* url;
};

TEST(FileUrl, KeepsUnreservedBytesAndSlashesAndEncodesEveryOtherByte) {
    // A hex escape in a C++ string takes in every hex digit that follows, so the character after
    // one must not be such a digit.
    const UrlCase cases[] = {
        {"/home/teacher/kont.html", "file:///home/teacher/kont.html"},
        {"/A-Z_a.z~09/", "file:///A-Z_a.z~09/"},
        // Cyrillic in UTF-8: "/Папка" byte by byte.
        {"/\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", "file:///%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0"},
        // The same name in cp1251, which is no UTF-8 at all.
        {"/\xCF\xE0\xEF\xEA\xE0/kont.html", "file:///%CF%E0%EF%EA%E0/kont.html"},
        {"/my papers/kont.html", "file:///my%20papers/kont.html"},
        {"/100%/kont.html", "file:///100%25/kont.html"},
        {"/a#b/kont.html", "file:///a%23b/kont.html"},
        {"/why?/kont.html", "file:///why%3F/kont.html"},
        {"/a+b&c=d;e'f\"g\\h:i@j", "file:///a%2Bb%26c%3Dd%3Be%27f%22g%5Ch%3Ai%40j"},
        {"/\x01\x7F\xFF", "file:///%01%7F%FF"},
    };
    for (const UrlCase& c : cases) EXPECT_EQ(FileUrl(c.path), c.url) << c.path;
}

TEST(PaperLocation, JoinsABareNameToTheFolderAndKeepsAnAbsolutePath) {
    EXPECT_EQ(PaperLocation("/home/teacher", "kont.html"), "/home/teacher/kont.html");
    // The root already ends in a slash, and no second one may be added.
    EXPECT_EQ(PaperLocation("/", "kont.html"), "/kont.html");
    EXPECT_EQ(PaperLocation("/home/\xCF\xE0", "kont.html"), "/home/\xCF\xE0/kont.html");
    // An absolute path replaces the folder altogether.
    EXPECT_EQ(PaperLocation("/home/teacher", "/tmp/run/kont.html"), "/tmp/run/kont.html");
}

TEST(OpenerFailureReason, OnlyTheFailureCodesOfXdgOpenHaveAReason) {
    EXPECT_EQ(OpenerFailureReason(3), "не найдена программа для открытия веб-страниц");
    for (int code : {1, 2, 3, 4}) {
        ASSERT_TRUE(OpenerFailureReason(code).has_value()) << code;
        EXPECT_NE(OpenerFailureReason(code), OpenerMissingReason());
        // Each code is compared with the smaller ones, so code 4 is checked against 1, 2 and 3 and
        // no two reasons may match.
        for (int other = 1; other < code; ++other) {
            EXPECT_NE(OpenerFailureReason(code), OpenerFailureReason(other));
        }
    }
    // Zero is success, so it has no reason either.
    for (int code : {0, 5, 127, 255, -1}) EXPECT_FALSE(OpenerFailureReason(code)) << code;
}

}  // namespace
}  // namespace morvex::ui
