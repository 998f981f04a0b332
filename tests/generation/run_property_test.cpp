// SPDX-License-Identifier: GPL-3.0-or-later
// Over whole runs with a real stream, every answer is worked out again from its statement line
// with exact decimal arithmetic of the test's own (whole hundredths), never with the program's
// number text, and must match both the staging file and the answer table.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "generation/generation_run.h"
#include "generation/kind_selection.h"
#include "generation/random_stream.h"
#include "generation/task_kinds.h"
#include "tests/support/run_fixture.h"

namespace morvex {
namespace {

// Makes full runs with all fourteen kinds ticked, one per separator, and walks the paper by fixed
// line offsets. Each task line goes to ExpectedAnswer, which cuts the terms out with Between,
// turns them into hundredths with ParseHundredths, holds them against kTermRanges and writes the
// sum back with HundredthsText. Amounts are magnitudes: the minus signs are cut away with the text
// around a term, and a single one goes in front of the sum. Wording, ranges and line layout are
// repeated here, so a change to them in the program must be made here as well.
struct Range {
    long lo, hi, step;  // in hundredths
};

// Each kind's terms in drawn order, from the catalogue. Unsized, so that a kind without its row
// fails to build rather than go unchecked.
const std::vector<Range> kTermRanges[] = {
    {{100, 1000, 100}, {100, 10000, 100}},
    {{1100, 9900, 100}, {100, 10000, 100}},
    {{1100, 9900, 100}, {10100, 99900, 100}},
    {{10100, 99900, 100}, {10100, 99900, 100}},
    {{10, 990, 10}, {10, 990, 10}},
    {{100, 9900, 100}, {10, 990, 10}},
    {{100, 9080, 10}, {10, 908, 1}},
    {{1011, 100009, 1}, {101, 9099, 1}},
    {{100, 9900, 100}, {100, 79900, 100}, {100, 9900, 100}},
    {{10, 990, 10}, {10, 990, 10}, {1, 999, 1}},
    {{10, 9998, 1}, {100, 99900, 100}, {10, 9990, 10}},
    {{100, 9900, 100}, {0, 9900, 100}, {500, 10300, 100}, {0, 9800, 100}},
    {{10, 990, 10}, {10, 990, 10}, {10, 990, 10}},
    {{100, 89800, 100}, {100, 89800, 100}},
};
// clang-format off
const bool kCoin[] = {true, true, true, true, false, true, true, true,
                      false, false, false, false, false, false};
// clang-format on
static_assert(std::size(kTermRanges) == kKindCount && std::size(kCoin) == kKindCount,
              "every kind needs its term ranges and its coin");

bool InRange(long value, const Range& r) {
    // The step is counted from zero, not from lo, which works because each lo in kTermRanges is a
    // multiple of its step. In {10, 990, 10} the term 5,6 is 560 and fits, while 565 would not.
    return value >= r.lo && value <= r.hi && value % r.step == 0;
}

// "12,34" -> 1234 hundredths; at most two decimal places, the given separator only.
long ParseHundredths(const std::string& text, char separator) {
    long whole = 0;
    long fraction = 0;
    // -1 until the separator is met, then the number of digits after it; a second separator
    // therefore falls through to the failure below.
    int places = -1;
    for (char c : text) {
        if (c == separator && places < 0) {
            places = 0;
        } else if (c >= '0' && c <= '9') {
            if (places < 0) {
                whole = whole * 10 + (c - '0');
            } else {
                fraction = fraction * 10 + (c - '0');
                ++places;
            }
        } else {
            ADD_FAILURE() << "unexpected character in '" << text << "'";
        }
    }
    EXPECT_NE(places, 0) << "separator without digits in '" << text << "'";
    EXPECT_LE(places, 2) << text;
    // A single decimal digit means tenths: "5,6" leaves fraction 6, which becomes 60 and gives
    // 560, while "3,45" is already 345.
    if (places == 1) fraction *= 10;
    return whole * 100 + (places > 0 ? fraction : 0);
}

// Drops trailing zeros but keeps a leading one: 1000 gives "10", 1020 gives "10,2" and 2905 gives
// "29,05". Expects a value that is not negative, since the caller adds the sign.
std::string HundredthsText(long value, char separator) {
    std::string text = std::to_string(value / 100);
    const long cents = value % 100;
    if (cents != 0) {
        text += separator;
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
    }
    return text;
}

std::string Between(const std::string& line, const std::string& from, const std::string& to) {
    const std::size_t start = line.find(from);
    EXPECT_NE(start, std::string::npos) << "no '" << from << "' in " << line;
    const std::size_t first = start + from.size();
    // The search for the end starts behind the opening marker, so an earlier match does not count.
    const std::size_t end = line.find(to, first);
    EXPECT_NE(end, std::string::npos) << "no '" << to << "' in " << line;
    return line.substr(first, end - first);
}

// The answer the statement line asks for, and its terms in line order.
std::string ExpectedAnswer(int kind, const std::string& line, char sep) {
    std::vector<std::string> texts;
    // The line is read by its kind's form, so a kind added in any form is read as its own.
    const StatementForm form = kKindRules[static_cast<std::size_t>(kind - 1)].form;
    if (form == StatementForm::WholeFrame || form == StatementForm::DecimalFrame) {
        std::string body = Between(line, "Вычислите: -", " = <br />");
        std::string cleaned;
        for (char c : body) {
            if (c != '(' && c != ')') cleaned += c;
        }
        std::size_t pos = 0;
        while (true) {
            const std::size_t next = cleaned.find(" + -", pos);
            texts.push_back(cleaned.substr(pos, next - pos));
            if (next == std::string::npos) break;
            pos = next + 4;
        }
    } else if (form == StatementForm::XPlusYPlusZ) {
        texts = {Between(line, "<i>x</i> = -", ";"), Between(line, "<i>y</i> = -", ";"),
                 Between(line, "<i>z</i> = -", ".<br />")};
    } else {
        texts = {Between(line, "выражения: -", " + <i>"), Between(line, "(-", ")")};
    }

    const auto& ranges = kTermRanges[static_cast<std::size_t>(kind - 1)];
    EXPECT_EQ(texts.size(), ranges.size()) << line;
    std::vector<long> values;
    long sum = 0;
    for (const std::string& t : texts) {
        values.push_back(ParseHundredths(t, sep));
        sum += values.back();
    }
    if (values.size() == ranges.size()) {
        bool fits = true;
        for (std::size_t i = 0; i < values.size(); ++i) {
            fits = fits && InRange(values[i], ranges[i]);
        }
        if (!fits && kCoin[kind - 1]) {
            fits = InRange(values[0], ranges[1]) && InRange(values[1], ranges[0]);
        }
        EXPECT_TRUE(fits) << "a term out of its range: " << line;
    }

    std::string answer = "-" + HundredthsText(sum, sep);
    if (form == StatementForm::Letter) {
        const std::string letter = Between(line, " + <i>", "</i>");
        EXPECT_EQ(letter.size(), 1u);
        EXPECT_NE(std::string("abcdefghijtrnmvzxy").find(letter), std::string::npos) << line;
        answer += " + <i>" + letter + "</i>";
    }
    return answer;
}

using RunProperty = testing::MemoryRun;

TEST_F(RunProperty, EveryAnswerOfAFullRunIsExact) {
    struct Pass {
        char separator;
        const char* count;
        int variants;
    };
    for (const Pass pass : {Pass{',', "1000", 1000}, Pass{'.', "200", 200}}) {
        SCOPED_TRACE(std::string("separator ") + pass.separator);
        RandomStream random;
        KindSelection all;
        all.fill(true);
        nextSeed = 20121222u;
        GenerationRun(all, pass.count, Environment(random, pass.separator));

        const std::vector<std::string> paper = ReadLines("kont.html");
        const std::vector<std::string> staging = ReadLines("otv.html");
        // A variant is its heading and a line a kind; an answer row its <tr>, its name, a cell a
        // kind and its </tr>.
        constexpr std::size_t kinds = kKindCount;
        ASSERT_EQ(staging.size(), static_cast<std::size_t>(pass.variants) * kinds);
        const std::size_t tableFirstRow =
            22 + static_cast<std::size_t>(pass.variants) * (kinds + 1) + 3;
        for (int v = 0; v < pass.variants; ++v) {
            const std::size_t rowStart =
                tableFirstRow + static_cast<std::size_t>(v + 1) * (kinds + 3);
            ASSERT_EQ(paper[rowStart], "<tr>");
            ASSERT_EQ(paper[rowStart + 1],
                      "<td><b>Вариант " + std::to_string(v + 1) + "</b></td>");
            for (int kind = 1; kind <= kKindCount; ++kind) {
                const std::size_t k = static_cast<std::size_t>(kind);
                const std::size_t variant = static_cast<std::size_t>(v);
                const std::string& line = paper[22 + variant * (kinds + 1) + k];
                const std::string expected = ExpectedAnswer(kind, line, pass.separator);
                const std::string& staged = staging[variant * kinds + k - 1];
                ASSERT_EQ(staged, expected) << "variant " << v + 1 << ": " << line;
                ASSERT_EQ(paper[rowStart + 1 + static_cast<std::size_t>(kind)],
                          "<td>" + expected + "</td>");
            }
        }
    }
}

}  // namespace
}  // namespace morvex
