// SPDX-License-Identifier: GPL-3.0-or-later
#include "generation/task_kinds.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "generation/cp1251.h"
#include "generation/decimal_text.h"
#include "generation/random_stream.h"
#include "scripted_random.h"
#include "task_text.h"

namespace morvex {
namespace {

using testing::ScriptedRandom;

// One scripted task and the texts it must produce. Draws are zero-based picks that MakeTask turns
// into terms: for kind 6, draws 38, 92, 0 become 39 and 9,3, and the final 0 is the coin that
// swaps them, giving -9,3 + (-39). A coin of 1 keeps the drawn order.
struct KindCase {
    int kind;
    std::int32_t runningNumber;
    // Listed in the order the task asks for them: terms first, then the coin or, for kind 14, the
    // letter. Each must be at least 0 and below the bound at the same position, or ScriptedRandom
    // throws.
    std::vector<std::int32_t> draws;
    std::vector<std::int32_t> bounds;  // every draw the task must make, in order
    std::string statement;             // UTF-8, as the teacher reads it
    // Carries its own minus sign and drops trailing zeros, so 5,5 and 4,5 give -10 and not -10,0.
    // It holds ASCII only, which is why it is compared without decoding.
    std::string answer;
};

// Wraps terms that already carry their signs, brackets and separator; only the running number and
// the fixed text are added here.
std::string Frame(int n, const std::string& terms) {
    return "<b><i>" + std::to_string(n) + ".</i></b> Вычислите: " + terms + " = <br />";
}

// Unlike Frame, this writes the minus signs itself, so x, y and z are passed as bare magnitudes
// such as 0,1.
std::string Xyz(int n, const std::string& x, const std::string& y, const std::string& z) {
    return "<b><i>" + std::to_string(n) +
           ".</i></b> Найдите значение выражения: <i>x</i> + <i>y</i> + <i>z</i>,<br> при "
           "условии, что <i>x</i> = -" +
           x + "; <i>y</i> = -" + y + "; <i>z</i> = -" + z + ".<br />";
}

// Worked examples, smallest and largest draws, and both coins, with a comma as separator.
// clang-format off
const std::vector<KindCase> kKindCases = {
    {1, 1, {0, 0, 0}, {10, 100, 2}, Frame(1, "-1 + (-1)"), "-2"},
    {1, 1, {9, 99, 1}, {10, 100, 2}, Frame(1, "-10 + (-100)"), "-110"},
    {1, 1, {9, 99, 0}, {10, 100, 2}, Frame(1, "-100 + (-10)"), "-110"},
    {2, 1, {88, 99, 0}, {89, 100, 2}, Frame(1, "-100 + (-99)"), "-199"},
    {2, 1, {0, 0, 1}, {89, 100, 2}, Frame(1, "-11 + (-1)"), "-12"},
    {3, 2, {63, 351, 0}, {89, 899, 2},
     "<b><i>2.</i></b> Вычислите: -452 + (-74) = <br />", "-526"},
    {3, 2, {63, 351, 1}, {89, 899, 2}, Frame(2, "-74 + (-452)"), "-526"},
    {4, 1, {898, 898, 1}, {899, 899, 2}, Frame(1, "-999 + (-999)"), "-1998"},
    {4, 1, {0, 898, 0}, {899, 899, 2}, Frame(1, "-999 + (-101)"), "-1100"},
    {9, 1, {98, 798, 98}, {99, 799, 99}, Frame(1, "-99 + (-799) + (-99)"), "-997"},
    {9, 3, {0, 0, 0}, {99, 799, 99}, Frame(3, "-1 + (-1) + (-1)"), "-3"},
    {12, 1, {66, 0, 47, 71}, {99, 100, 99, 99},
     "<b><i>1.</i></b> Вычислите: -67 + (-0) + (-52) + (-71) = <br />", "-190"},
    {12, 1, {0, 0, 0, 0}, {99, 100, 99, 99}, Frame(1, "-1 + (-0) + (-5) + (-0)"), "-6"},
    {12, 1, {98, 99, 98, 98}, {99, 100, 99, 99}, Frame(1, "-99 + (-99) + (-103) + (-98)"),
     "-399"},

    {5, 1, {55, 45}, {99, 99}, "<b><i>1.</i></b> Вычислите: -5,6 + (-4,6) = <br />", "-10,2"},
    {5, 1, {0, 0}, {99, 99}, Frame(1, "-0,1 + (-0,1)"), "-0,2"},
    {5, 1, {98, 98}, {99, 99}, Frame(1, "-9,9 + (-9,9)"), "-19,8"},
    {5, 1, {54, 44}, {99, 99}, Frame(1, "-5,5 + (-4,5)"), "-10"},
    {5, 1, {49, 44}, {99, 99}, Frame(1, "-5 + (-4,5)"), "-9,5"},
    {6, 2, {38, 92, 0}, {99, 99, 2}, "<b><i>2.</i></b> Вычислите: -9,3 + (-39) = <br />",
     "-48,3"},
    {6, 1, {0, 0, 0}, {99, 99, 2}, Frame(1, "-0,1 + (-1)"), "-1,1"},
    {6, 1, {98, 98, 1}, {99, 99, 2}, Frame(1, "-99 + (-9,9)"), "-108,9"},
    {7, 3, {246, 335, 1}, {899, 899, 2},
     "<b><i>3.</i></b> Вычислите: -25,6 + (-3,45) = <br />", "-29,05"},
    {7, 1, {0, 0, 0}, {899, 899, 2}, Frame(1, "-0,1 + (-1)"), "-1,1"},
    {7, 1, {898, 898, 1}, {899, 899, 2}, Frame(1, "-90,8 + (-9,08)"), "-99,88"},
    {7, 1, {890, 90, 1}, {899, 899, 2}, Frame(1, "-90 + (-1)"), "-91"},
    {7, 1, {0, 330, 1}, {899, 899, 2}, Frame(1, "-1 + (-3,4)"), "-4,4"},
    {8, 4, {53435, 4402, 0}, {98999, 8999, 2},
     "<b><i>4.</i></b> Вычислите: -45,03 + (-544,46) = <br />", "-589,49"},
    {8, 1, {0, 0, 0}, {98999, 8999, 2}, Frame(1, "-1,01 + (-10,11)"), "-11,12"},
    {8, 1, {98998, 8998, 1}, {98999, 8999, 2}, Frame(1, "-1000,09 + (-90,99)"), "-1091,08"},
    {8, 1, {98989, 8998, 1}, {98999, 8999, 2}, Frame(1, "-1000 + (-90,99)"), "-1090,99"},
    {10, 5, {57, 44, 801}, {99, 99, 999},
     "<b><i>5.</i></b> Вычислите: -5,8 + (-4,5) + (-8,02) = <br />", "-18,32"},
    {10, 1, {0, 0, 0}, {99, 99, 999},
     "<b><i>1.</i></b> Вычислите: -0,1 + (-0,1) + (-0,01) = <br />", "-0,21"},
    {10, 1, {98, 98, 998}, {99, 99, 999}, Frame(1, "-9,9 + (-9,9) + (-9,99)"), "-29,79"},
    {11, 6, {4566, 588, 764}, {9989, 999, 999},
     "<b><i>6.</i></b> Вычислите: -45,76 + (-589) + (-76,5) = <br />", "-711,26"},
    {11, 1, {0, 0, 0}, {9989, 999, 999}, Frame(1, "-0,1 + (-1) + (-0,1)"), "-1,2"},
    {11, 1, {9988, 998, 998}, {9989, 999, 999}, Frame(1, "-99,98 + (-999) + (-99,9)"),
     "-1198,88"},

    {13, 4, {82, 57, 78}, {99, 99, 99},
     "<b><i>4.</i></b> Найдите значение выражения: <i>x</i> + <i>y</i> + <i>z</i>,<br> при "
     "условии, что <i>x</i> = -8,3; <i>y</i> = -5,8; <i>z</i> = -7,9.<br />",
     "-22"},
    {13, 1, {0, 0, 0}, {99, 99, 99}, Xyz(1, "0,1", "0,1", "0,1"), "-0,3"},
    {13, 1, {98, 98, 98}, {99, 99, 99}, Xyz(1, "9,9", "9,9", "9,9"), "-29,7"},
    {13, 1, {9, 0, 98}, {99, 99, 99}, Xyz(1, "1", "0,1", "9,9"), "-11"},
    {14, 7, {384, 438, 12}, {898, 898, 18},
     "<b><i>7.</i></b> Упростите выражения: -385 + <i>n</i> + (-439) = <br />",
     "-824 + <i>n</i>"},
    {14, 1, {0, 0, 0}, {898, 898, 18},
     "<b><i>1.</i></b> Упростите выражения: -1 + <i>a</i> + (-1) = <br />", "-2 + <i>a</i>"},
    {14, 1, {897, 897, 17}, {898, 898, 18},
     "<b><i>1.</i></b> Упростите выражения: -898 + <i>y</i> + (-898) = <br />",
     "-1796 + <i>y</i>"},
    {14, 1, {0, 0, 9}, {898, 898, 18},
     "<b><i>1.</i></b> Упростите выражения: -1 + <i>j</i> + (-1) = <br />", "-2 + <i>j</i>"},
    {14, 1, {0, 0, 10}, {898, 898, 18},
     "<b><i>1.</i></b> Упростите выражения: -1 + <i>t</i> + (-1) = <br />", "-2 + <i>t</i>"},
};
// clang-format on

TEST(MakeTask, EveryKindDrawsExactlyItsRulesAndWritesItsLine) {
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // A new script per case keeps the recorded bounds and the position in the draws from
        // carrying over into the next case.
        ScriptedRandom random(c.draws);
        const GeneratedTask task =
            MakeTask(static_cast<TaskKind>(c.kind), c.runningNumber, random, ',');
        // The text alone would not reveal a changed bound: with draws 0, 0, 0 kind 1 reads the
        // same whether its first bound is 10 or 9. Comparing the whole vector also fixes the
        // number and order of the draws.
        EXPECT_EQ(random.bounds, c.bounds);
        EXPECT_TRUE(random.Exhausted());
        // The statement comes out as CP1251 bytes while the literals here are UTF-8, so it is
        // decoded before comparing.
        EXPECT_EQ(DecodeCp1251(task.statement), c.statement);
        EXPECT_EQ(task.answer, c.answer);
    }
}

// A row added to the catalogue without a worked example would be drawn by no case above.
TEST(MakeTask, EveryCatalogueRowHasAWorkedExample) {
    std::array<int, kKindCount> examples{};
    for (const KindCase& c : kKindCases) {
        // Must stop the test rather than merely record a failure, because the kind becomes an
        // array index next; kind 0 would wrap round to a huge one.
        ASSERT_TRUE(c.kind >= 1 && c.kind <= kKindCount) << "a case of kind " << c.kind;
        ++examples[static_cast<std::size_t>(c.kind - 1)];
    }
    // EXPECT lets the loop go on, so one run names each kind that lacks an example.
    for (int kind = 1; kind <= kKindCount; ++kind) {
        EXPECT_GT(examples[static_cast<std::size_t>(kind - 1)], 0) << "kind " << kind;
    }
}

TEST(MakeTask, PointSeparatorReachesTermsAndAnswer) {
    // Kind 5 tosses no coin, so two draws are the whole script: 55 and 45 become 5.6 and 4.6,
    // which sum to 10.2.
    ScriptedRandom random({55, 45});
    const GeneratedTask task = MakeTask(TaskKind::k5, 1, random, '.');
    EXPECT_EQ(DecodeCp1251(task.statement), "<b><i>1.</i></b> Вычислите: -5.6 + (-4.6) = <br />");
    EXPECT_EQ(task.answer, "-10.2");
}

TEST(MakeTask, ReusedTaskIsReplacedNotAppended) {
    // Two tasks of three draws each, taken from one script in turn. The first writes answer -2 and
    // the second -110, so appending instead of replacing would leave -2-110.
    ScriptedRandom random({0, 0, 0, 9, 99, 1});
    GeneratedTask task;
    MakeTask(TaskKind::k1, 1, random, ',', task);
    MakeTask(TaskKind::k1, 2, random, ',', task);
    EXPECT_EQ(DecodeCp1251(task.statement), Frame(2, "-10 + (-100)"));
    EXPECT_EQ(task.answer, "-110");
}

// Decimal terms are written from their whole number of hundredths, never from their double:
// every term the catalogue can draw, in every place, must still read as FormatDecimal of its
// double, and the answer as FormatDecimal of the double sum.
TEST(WriteTask, EveryDecimalTermOfTheCatalogueReadsAsItsDouble) {
    for (const int kind : {5, 6, 7, 8, 10, 11, 13}) {
        const KindRule& rule = kKindRules[static_cast<std::size_t>(kind - 1)];
        // One place is varied at a time while the others stay at draw 0. Kind 10 then needs 99 +
        // 99 + 999 = 1197 tasks instead of the 99 * 99 * 999 that all combinations would take.
        for (int place = 0; place < rule.termCount; ++place) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", term " + std::to_string(place + 1));
            const TermRule& varied = rule.terms[static_cast<std::size_t>(place)];
            for (std::int32_t draw = 0; draw < varied.bound; ++draw) {
                std::vector<std::int32_t> draws(static_cast<std::size_t>(rule.termCount), 0);
                draws[static_cast<std::size_t>(place)] = draw;
                // The coin is drawn after the terms, so it goes last in the script. With 0 the two
                // terms would be swapped and the expected line below, built in drawn order, would
                // not match.
                if (rule.coin) draws.push_back(1);  // the drawn order
                std::vector<std::string> texts;
                double sum = 0;
                for (int i = 0; i < rule.termCount; ++i) {
                    const TermRule& term = rule.terms[static_cast<std::size_t>(i)];
                    const double value = DecimalOperand(
                        draws[static_cast<std::size_t>(i)] + term.offset, term.divisor);
                    texts.push_back(FormatDecimal(value, ','));
                    // Magnitudes are summed as positive doubles, in drawn order because
                    // floating-point addition can round differently in another order. The minus
                    // sign is added later as text.
                    sum += value;
                }
                std::string expected;
                // Kind 13 states its terms as x, y and z values; the other kinds in this list
                // write them as a sum, the first term bare and the later ones in brackets.
                if (kind == 13) {
                    expected = Xyz(1, texts[0], texts[1], texts[2]);
                } else {
                    std::string terms = "-" + texts[0];
                    for (std::size_t i = 1; i < texts.size(); ++i)
                        terms += " + (-" + texts[i] + ")";
                    expected = Frame(1, terms);
                }

                ScriptedRandom random(draws);
                const GeneratedTask task = MakeTask(static_cast<TaskKind>(kind), 1, random, ',');
                // ASSERT ends the test at the first mismatch, so a broken term rule does not flood
                // the log with a failure for thousands of draws. The trace gives the kind and
                // place, the message the draw.
                ASSERT_EQ(DecodeCp1251(task.statement), expected) << "draw " << draw;
                std::string answer = "-";
                // Formatting the double sum checks the answer independently of the hundredths it
                // may be written from, including rounding noise in the sum that must not show in
                // the text.
                answer += FormatDecimal(sum, ',');
                ASSERT_EQ(task.answer, answer) << "draw " << draw;
            }
        }
    }
}

}  // namespace
}  // namespace morvex
