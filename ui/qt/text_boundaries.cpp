// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/text_boundaries.h"

#include <QStringView>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace morvex::ui {

namespace {

// Every boundary between the text's pieces of the unit, from 0 to the length; {0} for an empty
// text. Characters, words and sentences are Unicode's (Qt's boundary finder); a line runs to and
// with its line feed, where Qt's line unit would give the places a line may wrap.
std::vector<int> Boundaries(std::u16string_view text, TextUnit unit) {
    std::vector<int> boundaries = {0};
    const int length = static_cast<int>(text.size());
    if (length == 0) return boundaries;
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (unit) {
        case TextUnit::Character:
            break;
        case TextUnit::Word:
            type = QTextBoundaryFinder::Word;
            break;
        case TextUnit::Sentence:
            type = QTextBoundaryFinder::Sentence;
            break;
        case TextUnit::Line:
            for (std::size_t feed = text.find(u'\n'); feed != std::u16string_view::npos;
                 feed = text.find(u'\n', feed + 1)) {
                if (static_cast<int>(feed) + 1 < length) {
                    boundaries.push_back(static_cast<int>(feed) + 1);
                }
            }
            [[fallthrough]];
        case TextUnit::Whole:
            boundaries.push_back(length);
            return boundaries;
    }
    QTextBoundaryFinder finder(type, QStringView(text.data(), length));
    for (qsizetype next = finder.toNextBoundary(); next > 0 && next <= length;
         next = finder.toNextBoundary()) {
        boundaries.push_back(static_cast<int>(next));
    }
    if (boundaries.back() != length) boundaries.push_back(length);
    return boundaries;
}

bool Outside(std::u16string_view text, int offset) {
    return offset < 0 || static_cast<std::size_t>(offset) > text.size();
}

// The piece that holds offset, offset inside the text, among the text's boundaries. Qt's own
// line-edit accessible asks its finder again and again at the text's end and never returns;
// here the end has an answer of its own.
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
