// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pieces a screen reader asks a text box for (the character, word, sentence or line at,
// before or after an offset), cut where Unicode's rules cut them (Qt's boundary finder), so that
// every offset, the end of the text and offsets outside it included, gives an answer at once.

#include <string_view>

namespace morvex::ui {

enum class TextUnit {
    // One character as a reader means it: a surrogate pair or a letter with its combining
    // marks stays whole.
    Character,
    // A word (a comma or full stop between two digits inside it), a run of spaces, or one mark
    // of punctuation.
    Word,
    // Up to and with its full stop, question or exclamation mark and the white space after it;
    // a line feed ends one too.
    Sentence,
    // Up to and with a line feed.
    Line,
    // The whole text.
    Whole,
};

// A piece of a text as UTF-16 offsets, [start, end). Both are -1 where the offset asked about
// lies outside the text (below 0 or past its length).
struct TextSpan {
    int start = -1;
    int end = -1;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The piece that holds offset. At the end of the text a character is the empty piece there, any
// larger unit the last piece, which is what a reader at the end of a box means by "this word".
TextSpan SpanAt(std::u16string_view text, int offset, TextUnit unit);
// The piece just before the one SpanAt gives; the empty piece at 0 when there is none.
TextSpan SpanBefore(std::u16string_view text, int offset, TextUnit unit);
// The piece just after the one SpanAt gives; the empty piece at the end when there is none.
TextSpan SpanAfter(std::u16string_view text, int offset, TextUnit unit);

}  // namespace morvex::ui
