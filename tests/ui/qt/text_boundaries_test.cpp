// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/text_boundaries.h"

#include <gtest/gtest.h>

#include <string>

namespace morvex::ui {

void PrintTo(const TextSpan& span, std::ostream* out) {
    *out << '[' << span.start << ", " << span.end << ')';
}

namespace {

// The text for a failure's trace: its ASCII as it is, any other unit as '?'.
std::string Trace(std::u16string_view text) {
    std::string shown;
    for (char16_t c : text) shown += c < 0x80 ? static_cast<char>(c) : '?';
    return shown;
}

enum class Side { Before, At, After };

TextSpan Span(Side side, std::u16string_view text, int offset, TextUnit unit) {
    switch (side) {
        case Side::Before:
            return SpanBefore(text, offset, unit);
        case Side::At:
            return SpanAt(text, offset, unit);
        case Side::After:
            return SpanAfter(text, offset, unit);
    }
    return {};
}

constexpr auto kChar = TextUnit::Character;
constexpr auto kWord = TextUnit::Word;
constexpr auto kSentence = TextUnit::Sentence;
constexpr auto kLine = TextUnit::Line;
constexpr auto kWhole = TextUnit::Whole;

TEST(TextBoundaries, CutsEachUnitWhereAReaderExpects) {
    // clang-format off
    const struct { std::u16string text; Side side; int offset; TextUnit unit; TextSpan span; }
    cases[] = {
        // The count box's own text, read whole at its end.
        {u"20", Side::At, 0, kChar, {0, 1}},
        {u"20", Side::At, 2, kChar, {2, 2}},
        {u"20", Side::Before, 2, kChar, {1, 2}},
        {u"20", Side::At, 2, kWord, {0, 2}},
        {u"20", Side::At, 2, kSentence, {0, 2}},
        {u"20", Side::At, 2, kLine, {0, 2}},
        {u"20", Side::Before, 2, kWord, {0, 0}},
        {u"20", Side::After, 0, kWord, {2, 2}},
        {u"20", Side::After, 2, kChar, {2, 2}},
        // Outside the text there is nothing, not even an empty piece.
        {u"20", Side::At, -1, kWord, {-1, -1}},
        {u"20", Side::At, 3, kChar, {-1, -1}},
        {u"20", Side::Before, 3, kLine, {-1, -1}},
        {u"20", Side::After, -1, kSentence, {-1, -1}},
        {u"", Side::At, 0, kWord, {0, 0}},
        {u"", Side::Before, 0, kChar, {0, 0}},
        {u"", Side::After, 0, kWhole, {0, 0}},
        {u"", Side::At, 1, kWord, {-1, -1}},
        // Words, the spaces between them and each mark of punctuation are pieces of their own;
        // a decimal comma between digits stays in its number.
        {u"abc def", Side::At, 3, kWord, {3, 4}},
        {u"abc def", Side::At, 4, kWord, {4, 7}},
        {u"abc def", Side::Before, 4, kWord, {3, 4}},
        {u"abc def", Side::After, 1, kWord, {3, 4}},
        {u"abc def", Side::At, 7, kWord, {4, 7}},
        {u"-5,6 + (-4,6)", Side::At, 0, kWord, {0, 1}},
        {u"-5,6 + (-4,6)", Side::At, 2, kWord, {1, 4}},
        {u"-5,6 + (-4,6)", Side::After, 5, kWord, {6, 7}},
        {u"-5,6 + (-4,6)", Side::At, 12, kWord, {12, 13}},
        {u"a, b", Side::At, 1, kWord, {1, 2}},
        {u"двадцать пять", Side::At, 3, kWord, {0, 8}},
        // A sentence takes the space after its stop; a stop inside a number ends none.
        {u"Один. Два! Три", Side::At, 0, kSentence, {0, 6}},
        {u"Один. Два! Три", Side::At, 6, kSentence, {6, 11}},
        {u"Один. Два! Три", Side::After, 7, kSentence, {11, 14}},
        {u"Один. Два! Три", Side::Before, 14, kSentence, {6, 11}},
        {u"2.5 и 3.", Side::At, 1, kSentence, {0, 8}},
        {u"x\ny", Side::At, 1, kLine, {0, 2}},
        {u"x\ny", Side::At, 3, kLine, {2, 3}},
        {u"x\ny", Side::At, 0, kSentence, {0, 2}},
        {u"abc", Side::At, 1, kWhole, {0, 3}},
        {u"abc", Side::Before, 3, kWhole, {0, 0}},
        {u"abc", Side::After, 0, kWhole, {3, 3}},
        // A character outside the first plane, and a letter with its accent, stay whole.
        {u"a\U0001F600b", Side::At, 1, kChar, {1, 3}},
        {u"a\U0001F600b", Side::After, 0, kChar, {1, 3}},
        {u"е\u0301ж", Side::At, 0, kChar, {0, 2}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(Trace(c.text) + " at " + std::to_string(c.offset) + " unit " +
                     std::to_string(int(c.unit)) + " side " + std::to_string(int(c.side)));
        EXPECT_EQ(Span(c.side, c.text, c.offset, c.unit), c.span);
    }
}

// For every unit and every offset from one before the text to one past it: a piece inside
// the text that holds the offset, the piece before ending where it starts, the piece after
// starting where it ends, and the pieces read one after the other tiling the whole text.
TEST(TextBoundaries, EveryOffsetOfEveryTextGivesPiecesThatTileTheText) {
    std::u16string long300;
    while (long300.size() < 300) long300 += u"Всего 20, а не 2.5! Да?\n ";
    long300.resize(300);
    const std::u16string texts[] = {u"", u"20", u"abc", u" a  b. ", long300};
    for (const std::u16string& text : texts) {
        const int length = static_cast<int>(text.size());
        for (TextUnit unit : {kChar, kWord, kSentence, kLine, kWhole}) {
            for (int offset = -1; offset <= length + 1; ++offset) {
                SCOPED_TRACE("length " + std::to_string(length) + " unit " +
                             std::to_string(int(unit)) + " offset " + std::to_string(offset));
                const TextSpan at = SpanAt(text, offset, unit);
                const TextSpan before = SpanBefore(text, offset, unit);
                const TextSpan after = SpanAfter(text, offset, unit);
                if (offset < 0 || offset > length) {
                    EXPECT_EQ(at, TextSpan{});
                    EXPECT_EQ(before, TextSpan{});
                    EXPECT_EQ(after, TextSpan{});
                    continue;
                }
                EXPECT_LE(0, before.start);
                EXPECT_LE(before.start, before.end);
                EXPECT_EQ(before.end, at.start);
                EXPECT_TRUE(at.start <= offset && (offset < at.end || at.end == length));
                EXPECT_TRUE(at.start < at.end || (unit == kChar && offset == length) ||
                            length == 0);
                EXPECT_EQ(after.start, at.end);
                EXPECT_LE(after.end, length);
                EXPECT_TRUE(after.start < after.end || after.end == length);
            }
            int walked = 0;
            for (TextSpan piece = SpanAt(text, 0, unit); piece.start < piece.end;
                 piece = SpanAfter(text, piece.start, unit)) {
                ASSERT_EQ(piece.start, walked);
                walked = piece.end;
            }
            EXPECT_EQ(walked, length) << "unit " << int(unit);
        }
    }
}

}  // namespace
}  // namespace morvex::ui
