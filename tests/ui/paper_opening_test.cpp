// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/paper_opening.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "generation/count_text.h"
#include "ui/handler_guard.h"
#include "ui/window_rules.h"

namespace morvex::ui {
namespace {

// Checks the two places where exceptions are stopped and turned into messages. EscapedMessage runs
// a callable and gives nothing when it returns normally, or else the text to show with a
// description for a screen reader. KeptToContract wraps a paper opener so that whatever it throws
// reaches the tell callback instead of the caller.
TEST(EscapedMessage, GivesTheBoxsTextForWhateverEscapes) {
    EXPECT_EQ(EscapedMessage([] {}), std::nullopt);
    EXPECT_EQ(EscapedMessage([] { throw FileError("Не удалось записать файл kont.html: сбой"); }),
              (EscapedError{"Не удалось записать файл kont.html: сбой", ""}));
    // A count error shows the box's own sentence, which survives a NUL in the text, and is
    // explained in Russian for a screen reader.
    EXPECT_EQ(EscapedMessage([] { ConvertCountText(std::string_view("1\0", 2)); }),
              (EscapedError{"'\u20681\u2400\u2069' is not a valid integer value",
                            std::string(kCountErrorDescription)}));
    // An int carries no message, so the general text is expected.
    EXPECT_EQ(EscapedMessage([] { throw 42; }), (EscapedError{"Неизвестная ошибка", ""}));
}

TEST(KeptToContract, NothingThrowsIntoTheRunAndEveryFailureIsTold) {
    std::vector<std::string> told;
    const TellNotOpened tell = [&told](const std::string& message) { told.push_back(message); };
    std::vector<std::filesystem::path> asked;
    // An opener that reports a failure itself: the path and its message must pass through the
    // wrapper unchanged, and once only.
    const PaperOpener telling = KeptToContract(
        [&asked](const std::filesystem::path& paper, const TellNotOpened& tellIt) {
            asked.push_back(paper);
            tellIt("не открылся");
        },
        tell);
    telling("kont.html");
    EXPECT_EQ(asked, std::vector<std::filesystem::path>{"kont.html"});
    EXPECT_EQ(told, std::vector<std::string>{"не открылся"});

    // Emptied so that the last comparison sees only what the two throwing openers cause.
    told.clear();
    const PaperOpener throwing =
        KeptToContract([](const std::filesystem::path&,
                          const TellNotOpened&) { throw std::runtime_error("сбой оболочки"); },
                       tell);
    const PaperOpener throwingAnything =
        KeptToContract([](const std::filesystem::path&, const TellNotOpened&) { throw 7; }, tell);
    EXPECT_NO_THROW(throwing("kont.html"));
    EXPECT_NO_THROW(throwingAnything("kont.html"));
    // Comparing the whole list also checks that each failure is told exactly once, in call order.
    EXPECT_EQ(told, (std::vector<std::string>{"сбой оболочки", "Неизвестная ошибка"}));
}

}  // namespace
}  // namespace morvex::ui
