// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QString>
#include <ostream>

// Readable failures for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace morvex::ui {

// Asks for every boundary kind at, before and after every offset from -1 to one past the end;
// a query that never returns fails the test by its time limit. Each piece given is the text
// between the offsets given with it.
inline void AskEveryPiece(QAccessibleTextInterface* text) {
    const int length = text->characterCount();
    const QString all = text->text(0, length);
    for (auto boundary :
         {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
          QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        for (int offset = -1; offset <= length + 1; ++offset) {
            for (int side = 0; side < 3; ++side) {
                int start = -2;
                int end = -2;
                const QString piece =
                    side == 0   ? text->textBeforeOffset(offset, boundary, &start, &end)
                    : side == 1 ? text->textAtOffset(offset, boundary, &start, &end)
                                : text->textAfterOffset(offset, boundary, &start, &end);
                SCOPED_TRACE(::testing::Message()
                             << "length " << length << " boundary " << boundary << " offset "
                             << offset << " side " << side);
                ASSERT_LE(start, end);
                if (start >= 0) {
                    EXPECT_LE(end, length);
                    EXPECT_EQ(piece, all.mid(start, end - start));
                } else {
                    EXPECT_TRUE(piece.isEmpty());
                }
            }
        }
    }
}

}  // namespace morvex::ui
