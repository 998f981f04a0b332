// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/generation_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "generation/count_text.h"
#include "generation/kind_selection.h"
#include "generation/paper_body.h"
#include "generation/random_stream.h"
#include "scripted_random.h"
#include "tests/support/run_fixture.h"

namespace morvex {
namespace {

using testing::MemoryRun;
using testing::ScriptedRandom;

// Runs whole generations and checks what they leave behind: the paper kont.html, the answers in
// otv.html, the pages opened and the seeding of the random stream. A scripted stream makes one
// small paper predictable to the byte, while the tests with a real RandomStream check line counts,
// repeated runs and agreement with the same texts built in memory. The 22 lines listed here come
// before the first variant, which is why later checks index the paper from 22.
const std::vector<std::string> kOpeningBlock = {
    "<html><body>",
    "Программа <b>Morvex v.003</b> (Генератор контрольных) предназначена для создания до 1000 "
    "различных вариантов контрольных работ с уникальными заданиями.",
    "Свои комментарии по данной версии осталяйте",
    " <a href=\"http://morvex.example/load/math_po/morvex/morvex_v0_03_generator_kontrolnykh/"
    "41-1-0-193\">тут</a>.<hr>",
    "<SCRIPT language=JavaScript>",
    "d0 = new Date(\"02, 22, 2012\");",
    "d1 = new Date();",
    "dt = (d1.getTime() - d0.getTime()) / (1000*60*60*24);",
    "document.write(\"Данной версии программы уже <strong>\" + Math.round(dt) + "
    "\"</strong>-й день,\");",
    "</SCRIPT>",
    " перейдите по <a href=\"http://morvex.example/load/math_po/morvex/41\">этой ссылке</a>, "
    "возможно уже есть обновления с добавленными функциями.",
    "<hr>Сраница сгенерированна удачно и готова для печати <FORM>",
    "<INPUT NAME=\"print\" TYPE=\"button\" VALUE=\" Печать \" ONCLICK=\"varitext()\">",
    "<SCRIPT LANGUAGE=\"JavaScript\">",
    "<!-- Begin",
    "function varitext(text){",
    "text=document",
    "print(text)",
    "}",
    "// End -->",
    "</SCRIPT>",
    "</FORM>",
};

using GenerationRunTest = MemoryRun;

// The script holds each operand less one, so 6 and 44 become 7 and 45. The third draw of kind 1
// settles the order: 1 keeps the pair, 0 swaps it. Kind 9 takes three draws, which makes six per
// variant and twelve in all.
TEST_F(GenerationRunTest, TwoVariantsOfKinds1And9ByteForByte) {
    // Variant 1: kind 1 draws 7 and 45 and keeps them, kind 9 draws 12, 300, 5; variant 2:
    // kind 1 draws 3 and 88 and swaps them, kind 9 draws 40, 7, 99.
    ScriptedRandom random({6, 44, 1, 11, 299, 4, 2, 87, 0, 39, 6, 98});
    GenerationRun(Ticked({1, 9}), "2", Environment(random));

    std::vector<std::string> expected = kOpeningBlock;
    // clang-format off
    for (const char* line : {
             "<hr /><b>Вариант №1</b><br />",
             "<b><i>1.</i></b> Вычислите: -7 + (-45) = <br />",
             "<b><i>2.</i></b> Вычислите: -12 + (-300) + (-5) = <br />",
             "<hr /><b>Вариант №2</b><br />",
             "<b><i>1.</i></b> Вычислите: -88 + (-3) = <br />",
             "<b><i>2.</i></b> Вычислите: -40 + (-7) + (-99) = <br />",
             "<hr />",
             "Таблица ответов для учителя<br>",
             "<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\">",
             "<tr>", "<td></td>", "<td>Задание 1</td>", "<td>Задание 2</td>", "</tr>",
             "<tr>", "<td><b>Вариант 1</b></td>", "<td>-52</td>", "<td>-317</td>", "</tr>",
             "<tr>", "<td><b>Вариант 2</b></td>", "<td>-91</td>", "<td>-146</td>", "</tr>",
             "</table>",
             "</body></html>",
         }) {
        // clang-format on
        expected.push_back(line);
    }
    // Every line ends in CR LF, the last one included.
    std::string expectedBytes;
    for (const std::string& line : expected) expectedBytes += line + "\r\n";

    const std::string paper = ReadBytes("kont.html");
    // The expected lines are UTF-8 and the file is Windows-1251, so the paper is decoded before
    // comparing.
    EXPECT_EQ(DecodeCp1251(paper), expectedBytes);
    // One byte per character, no byte-order mark: "№" is the byte 185.
    EXPECT_TRUE(paper.starts_with("<html><body>\r\n"));
    // Searched for in the undecoded bytes, so this check does not depend on DecodeCp1251.
    const std::string rowHeading = "\xC2\xE0\xF0\xE8\xE0\xED\xF2 \xB9";
    EXPECT_NE(paper.find(rowHeading + "1"), std::string::npos);
    // Answers run variant by variant and, within a variant, task by task: -7 - 45 is -52, then -12
    // - 300 - 5 is -317.
    EXPECT_EQ(ReadBytes("otv.html"), "-52\r\n-317\r\n-91\r\n-146\r\n");
    EXPECT_EQ(Entries(), (std::set<std::string>{"kont.html", "otv.html"})) << "a temporary left";

    // The run has to use up the script, and it seeds once for the whole paper, not once per
    // variant.
    EXPECT_TRUE(random.Exhausted());
    EXPECT_EQ(random.seeds, std::vector<std::uint32_t>{1});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], folder / "kont.html");
}

// In the line formula c is the count and T the number of ticked kinds. Each variant takes a
// heading and T tasks; each table row takes T + 1 cells and its two row tags. For 20 variants of
// two kinds that is 22 + 60 + 1 + 2 + 105 + 2 = 192. At count zero the heading row has just its
// corner cell, three lines, giving 30; below zero there are no rows at all.
struct ShapeCase {
    const char* countText;
    std::vector<int> kinds;
    int variants;       // variant headings written
    int rows;           // answer-table rows, heading row included
    int cellsPerRow;    // task cells in every row
    std::size_t lines;  // 22 + c(T + 1) + 1 + 2 + (c + 1)(T + 3) + 2, or 27 below zero
};

TEST_F(GenerationRunTest, PaperShapeFollowsCountAndTicks) {
    const ShapeCase cases[] = {
        {"20", {1, 9}, 20, 21, 2, 192},
        {"1500", {1, 9}, 1000, 1001, 2, 8032},
        {"1000", {12}, 1000, 1001, 1, 6031},
        {"0", {1, 9}, 0, 1, 0, 30},
        {"-5", {1, 9}, 0, 0, 0, 27},
        {"-2147483648", {3}, 0, 0, 0, 27},
        {"3", {}, 3, 4, 0, 42},
        {"$A", {2, 5, 14}, 10, 11, 3, 133},
        {"2", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 2, 3, 14, 108},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.countText);
        KindSelection selection{};
        // Kind numbers start at 1, selection slots at 0.
        for (int k : c.kinds) selection[static_cast<std::size_t>(k - 1)] = true;
        RandomStream random;
        // The list belongs to the fixture and outlives one case, so it is emptied for the size
        // check at the end of the loop.
        opened.clear();
        GenerationRun(selection, c.countText, Environment(random));

        const std::vector<std::string> paper = ReadLines("kont.html");
        const std::vector<std::string> staging = ReadLines("otv.html");
        const int t = static_cast<int>(c.kinds.size());
        EXPECT_EQ(paper.size(), c.lines);
        EXPECT_EQ(staging.size(), static_cast<std::size_t>(c.variants * t));
        if (staging.empty()) {
            // No answers must mean no bytes, not even a lone line end.
            EXPECT_EQ(ReadBytes("otv.html"), "");
        }

        const auto count = [&](std::string_view prefix) {
            return std::count_if(paper.begin(), paper.end(),
                                 [&](const std::string& l) { return l.starts_with(prefix); });
        };
        EXPECT_EQ(count("<hr /><b>Вариант №"), c.variants);
        EXPECT_EQ(count("<tr>"), c.rows);
        // The extra cell in each row is the variant's name, or the empty corner in the heading
        // row.
        EXPECT_EQ(count("<td>"), c.rows * (c.cellsPerRow + 1));
        // The rule that closes the variants sits right after their last task: for 20 variants of
        // two kinds, at index 22 + 20 * 3 = 82.
        EXPECT_EQ(paper[22 + static_cast<std::size_t>(c.variants * (t + 1))], "<hr />");
        EXPECT_EQ(paper.back(), "</body></html>");
        EXPECT_EQ(paper[paper.size() - 2], "</table>");

        // Running numbers follow the ticked kinds, not the kind numbers.
        for (int v = 0; v < c.variants; ++v) {
            for (int i = 1; i <= t; ++i) {
                // Offset 0 of each variant is its heading, so tasks start at offset 1. With two
                // kinds, the first task of the second variant is at 22 + 3 + 1 = 26.
                const std::string& line = paper[22 + static_cast<std::size_t>(v * (t + 1) + i)];
                EXPECT_TRUE(line.starts_with("<b><i>" + std::to_string(i) + ".</i></b> ")) << line;
            }
        }
        // The paper is opened once even when the count is zero or negative and it holds no
        // variants.
        EXPECT_EQ(opened.size(), 1u);
    }
}

TEST_F(GenerationRunTest, RejectedCountLeavesTheLastPaperAndOpensNothing) {
    // Both files get known contents first, so that any write by a refused run would show up after
    // the loop.
    PutBytes("kont.html", "last paper");
    PutBytes("otv.html", "last answers");
    for (const char* text : {"abc", "7 ", ""}) {
        // The script is empty because a refused run may seed the stream but must not draw from it.
        ScriptedRandom random;
        try {
            GenerationRun(Ticked({1}), text, Environment(random));
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const CountTextError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
        EXPECT_EQ(random.seeds.size(), 1u) << "reseeded first";
        EXPECT_TRUE(random.bounds.empty());
    }
    EXPECT_EQ(ReadBytes("kont.html"), "last paper");
    EXPECT_EQ(ReadBytes("otv.html"), "last answers");
    EXPECT_TRUE(opened.empty());
}

// One stream object serves all three runs, so the papers can differ only if each run seeds it
// afresh. The last run is much smaller than the ones before, so leftover lines from a longer file
// would spoil the line counts.
TEST_F(GenerationRunTest, EachRunReseedsAndReplacesBothFilesWhole) {
    RandomStream random;
    GenerationRun(Ticked({4, 8, 11}), "30", Environment(random));
    const std::string first = ReadBytes("kont.html");
    GenerationRun(Ticked({4, 8, 11}), "30", Environment(random));
    const std::string second = ReadBytes("kont.html");
    EXPECT_NE(first, second) << "two clock readings, two different papers";

    GenerationRun(Ticked({1}), "1", Environment(random));
    // One variant of one kind: heading and task, the closing rule, two table opening lines, two
    // rows of four lines and two closing lines, 37 in all.
    EXPECT_EQ(ReadLines("kont.html").size(), 22u + 2 + 1 + 2 + 2 * 4 + 2);
    EXPECT_EQ(ReadLines("otv.html").size(), 1u);
}

TEST_F(GenerationRunTest, TheFilesHoldExactlyTheTextsMadeInMemory) {
    // What the files hold must be the texts made in memory from the same seed, byte for byte,
    // the largest paper included.
    KindSelection all;
    all.fill(true);
    struct Case {
        KindSelection kinds;
        const char* count;
    };
    const Case cases[] = {
        {all, "1000"}, {Ticked({1}), "1"}, {Ticked({2, 7, 13}), "371"}, {Ticked({9}), "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Taken before the run, which seeds itself with this value; a second stream started from
        // it then repeats the same draws.
        const std::uint32_t seed = nextSeed;
        RandomStream random;
        GenerationRun(c.kinds, c.count, Environment(random));

        RandomStream same(seed);
        const PaperShape shape(c.kinds, VariantCount(c.count));
        // The variants have to be built first: this step makes the draws and collects the answers
        // that the table is filled from.
        const VariantTexts texts = BuildVariants(shape, same, ',');
        const TextBlock table = BuildAnswerTable(shape, texts.answers.View());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts, which can cover
        // 1000 variants.
        EXPECT_TRUE(ReadBytes("otv.html") == texts.answers.View());
        // The paper on disk is the variants' text followed directly by the table's, with nothing
        // in between.
        EXPECT_TRUE(ReadBytes("kont.html") ==
                    std::string(texts.paper.View()) + std::string(table.View()));
    }
}

}  // namespace
}  // namespace morvex
