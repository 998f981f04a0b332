// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text_boundaries.h"

#include <algorithm>
#include <vector>

namespace morvex::ui {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The marks that sit on the letter before them: the combining diacritics and their supplement.
bool IsCombining(char16_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Punctuation and symbols that stand as a word of their own: ASCII's, Latin-1's, the general
// punctuation block, the minus sign and the mathematical operators, CJK and full-width stops.
// Everything else that is not white space (letters of any script, digits, marks) makes words.
bool IsPunctuation(char16_t c) {
    if (c < 0x80) {
        const bool alnum = IsDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        return c > u' ' && !alnum && c != u'_';
    }
    if (c >= 0x00A1 && c <= 0x00BF) {
        return c != 0x00AA && c != 0x00B2 && c != 0x00B3 && c != 0x00B5 && c != 0x00B9 &&
               c != 0x00BA && (c < 0x00BC || c > 0x00BE);
    }
    return c == 0x00D7 || c == 0x00F7 || (c >= 0x2010 && c <= 0x2027) ||
           (c >= 0x2030 && c <= 0x205E) || (c >= 0x2212 && c <= 0x22FF) ||
           (c >= 0x3001 && c <= 0x3003) || (c >= 0xFF01 && c <= 0xFF0F);
}

bool IsSentenceEnd(char16_t c) { return c == u'.' || c == u'!' || c == u'?' || c == 0x2026; }

// What may close a sentence after its stop: brackets and quotation marks.
bool IsCloser(char16_t c) {
    return c == u')' || c == u']' || c == u'"' || c == u'\'' || c == 0x00BB || c == 0x201D ||
           c == 0x2019;
}

// Where the character starting at i ends.
std::size_t CharacterEnd(std::u16string_view text, std::size_t i) {
    std::size_t end = i + 1;
    if (IsHighSurrogate(text[i]) && end < text.size() && IsLowSurrogate(text[end])) ++end;
    while (end < text.size() && IsCombining(text[end])) ++end;
    return end;
}

std::size_t WordEnd(std::u16string_view text, std::size_t i) {
    if (IsSpace(text[i])) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        return i;
    }
    if (IsPunctuation(text[i])) return i + 1;
    while (i < text.size() && !IsSpace(text[i])) {
        const bool joinsDigits = (text[i] == u',' || text[i] == u'.') && i > 0 &&
                                 IsDigit(text[i - 1]) && i + 1 < text.size() &&
                                 IsDigit(text[i + 1]);
        if (IsPunctuation(text[i]) && !joinsDigits) break;
        i = CharacterEnd(text, i);
    }
    return i;
}

std::size_t SentenceEnd(std::u16string_view text, std::size_t i) {
    while (i < text.size()) {
        const char16_t c = text[i++];
        if (c == u'\n') return i;
        if (!IsSentenceEnd(c)) continue;
        while (i < text.size() && IsSentenceEnd(text[i])) ++i;
        while (i < text.size() && IsCloser(text[i])) ++i;
        if (i == text.size() || IsSpace(text[i])) {
            while (i < text.size() && IsSpace(text[i]) && text[i] != u'\n') ++i;
            if (i < text.size() && text[i] == u'\n') ++i;
            return i;
        }
    }
    return i;
}

std::size_t LineEnd(std::u16string_view text, std::size_t i) {
    const std::size_t feed = text.find(u'\n', i);
    return feed == std::u16string_view::npos ? text.size() : feed + 1;
}

// Where the piece of the unit starting at i ends.
std::size_t PieceEnd(std::u16string_view text, std::size_t i, TextUnit unit) {
    switch (unit) {
        case TextUnit::Character:
            return CharacterEnd(text, i);
        case TextUnit::Word:
            return WordEnd(text, i);
        case TextUnit::Sentence:
            return SentenceEnd(text, i);
        case TextUnit::Line:
            return LineEnd(text, i);
        case TextUnit::Whole:
            break;
    }
    return text.size();
}

// Every boundary between the text's pieces of the unit, from 0 to the length; {0} for an empty
// text. Each step moves forward, so the walk ends for any text.
std::vector<int> Boundaries(std::u16string_view text, TextUnit unit) {
    std::vector<int> boundaries = {0};
    for (std::size_t i = 0; i < text.size();) {
        i = PieceEnd(text, i, unit);
        boundaries.push_back(static_cast<int>(i));
    }
    return boundaries;
}

bool Outside(std::u16string_view text, int offset) {
    return offset < 0 || static_cast<std::size_t>(offset) > text.size();
}

// The piece that holds offset, offset inside the text, among the text's boundaries.
TextSpan SpanAmong(const std::vector<int>& boundaries, int offset, TextUnit unit) {
    const int length = boundaries.back();
    if (offset == length) {
        if (unit == TextUnit::Character || boundaries.size() == 1) return {length, length};
        return {boundaries[boundaries.size() - 2], length};
    }
    const auto next = std::upper_bound(boundaries.begin(), boundaries.end(), offset);
    return {*(next - 1), *next};
}

}  // namespace

TextSpan SpanAt(std::u16string_view text, int offset, TextUnit unit) {
    if (Outside(text, offset)) return {};
    return SpanAmong(Boundaries(text, unit), offset, unit);
}

TextSpan SpanBefore(std::u16string_view text, int offset, TextUnit unit) {
    if (Outside(text, offset)) return {};
    const std::vector<int> boundaries = Boundaries(text, unit);
    const TextSpan at = SpanAmong(boundaries, offset, unit);
    if (at.start == 0) return {0, 0};
    const auto start = std::lower_bound(boundaries.begin(), boundaries.end(), at.start);
    return {*(start - 1), at.start};
}

TextSpan SpanAfter(std::u16string_view text, int offset, TextUnit unit) {
    if (Outside(text, offset)) return {};
    const std::vector<int> boundaries = Boundaries(text, unit);
    const TextSpan at = SpanAmong(boundaries, offset, unit);
    const auto end = std::upper_bound(boundaries.begin(), boundaries.end(), at.end);
    if (end == boundaries.end()) return {at.end, at.end};
    return {at.end, *end};
}

}  // namespace morvex::ui
