// SPDX-License-Identifier: GPL-3.0-or-later
// The run's texts built without any file.

#include "generation/paper_body.h"

#include <gtest/gtest.h>

#include <string>

#include "generation/cp1251.h"
#include "scripted_random.h"

namespace morvex {
namespace {

TEST(BuildAnswerTable, RowsAndCellsFollowCountAndStagedLines) {
    const std::string start =
        "Таблица ответов для учителя<br>\r\n"
        "<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\">\r\n";
    const std::string end = "</table>\r\n</body></html>\r\n";
    const std::string heading2 =
        "<tr>\r\n<td></td>\r\n<td>Задание 1</td>\r\n<td>Задание 2</td>\r\n</tr>\r\n";
    const struct {
        const char* description;
        std::int32_t count;
        int ticked;
        std::string staged;
        std::string rows;
    } cases[] = {
        {"two variants", 2, 2, "-1\r\n-2\r\n-3\r\n-4\r\n",
         heading2 +
             "<tr>\r\n<td><b>Вариант 1</b></td>\r\n<td>-1</td>\r\n<td>-2</td>\r\n</tr>\r\n"
             "<tr>\r\n<td><b>Вариант 2</b></td>\r\n<td>-3</td>\r\n<td>-4</td>\r\n</tr>\r\n"},
        // Lines that run out give empty cells, never a read past the bytes.
        {"staged lines run out", 1, 2, "-1\r\n",
         heading2 + "<tr>\r\n<td><b>Вариант 1</b></td>\r\n<td>-1</td>\r\n<td></td>\r\n</tr>\r\n"},
        // Long lines, one ended by a line feed alone, and a last one with no line end.
        {"long lines and bare line feeds", 1, 4,
         std::string(70, '7') + "\r\n-2\n" + std::string(60, '6') + "\r\n-4",
         "<tr>\r\n<td></td>\r\n<td>Задание 1</td>\r\n<td>Задание 2</td>\r\n"
         "<td>Задание 3</td>\r\n<td>Задание 4</td>\r\n</tr>\r\n"
         "<tr>\r\n<td><b>Вариант 1</b></td>\r\n<td>" +
             std::string(70, '7') + "</td>\r\n<td>-2</td>\r\n<td>" + std::string(60, '6') +
             "</td>\r\n<td>-4</td>\r\n</tr>\r\n"},
        {"nothing staged", 1, 1, "",
         "<tr>\r\n<td></td>\r\n<td>Задание 1</td>\r\n</tr>\r\n"
         "<tr>\r\n<td><b>Вариант 1</b></td>\r\n<td></td>\r\n</tr>\r\n"},
        // No variant: the heading row is its leading cell alone, whatever is ticked.
        {"count 0", 0, 14, "", "<tr>\r\n<td></td>\r\n</tr>\r\n"},
        {"negative count", -5, 14, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        KindSelection kinds{};
        for (int k = 0; k < c.ticked; ++k) kinds[static_cast<std::size_t>(k)] = true;
        const TextBlock table = BuildAnswerTable(PaperShape(kinds, c.count), c.staged);
        EXPECT_EQ(DecodeCp1251(table.View()), start + c.rows + end);
    }
}

TEST(BuildVariants, AnswersAreTheStagingLinesAndNoVariantDrawsNothing) {
    KindSelection kinds{};
    kinds[0] = true;  // kind 1: two terms and the order coin
    testing::ScriptedRandom random({6, 44, 1, 2, 87, 0});
    const VariantTexts texts = BuildVariants(PaperShape(kinds, 2), random, ',');
    EXPECT_EQ(texts.answers.View(), "-52\r\n-91\r\n");
    EXPECT_TRUE(random.Exhausted());

    testing::ScriptedRandom none;
    const VariantTexts empty = BuildVariants(PaperShape(kinds, 0), none, ',');
    EXPECT_EQ(empty.answers.View(), "");
    EXPECT_TRUE(DecodeCp1251(empty.paper.View()).ends_with("</FORM>\r\n<hr />\r\n"));
}

}  // namespace
}  // namespace morvex
