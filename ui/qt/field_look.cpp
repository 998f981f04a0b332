// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/field_look.h"

#include <QFontMetrics>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <utility>

namespace morvex::ui {

namespace {

// One pair of opposite margins, the style's own where the room allows, else the room spare
// shared between them (the odd pixel to the second), each no further out than the box's edge.
std::pair<int, int> Fitted(int first, int second, int spare, int firstEdge, int secondEdge) {
    if (first + second <= spare) return {first, second};
    const int half = spare >= 0 ? spare / 2 : -((1 - spare) / 2);
    return {std::max(half, -firstEdge), std::max(spare - half, -secondEdge)};
}

}  // namespace

QMargins FittedTextMargins(const QMargins& styleMargins, const QRect& contents, const QRect& box,
                           const QFontMetrics& metrics, const QString& widest) {
    const int across = metrics.horizontalAdvance(widest) + 1 + 2 * kLineEditOwnMargin;
    const auto [left, right] =
        Fitted(styleMargins.left(), styleMargins.right(), contents.width() - across,
               contents.left() - box.left(), box.right() - contents.right());
    const auto [top, bottom] =
        Fitted(styleMargins.top(), styleMargins.bottom(), contents.height() - metrics.height(),
               contents.top() - box.top(), box.bottom() - contents.bottom());
    return {left, top, right, bottom};
}

bool StyleLeavesNoFrame(const QRect& contents, const QRect& box) { return contents.contains(box); }

QColor OutlineColour(const QPalette& palette, bool focused) {
    if (focused) return palette.color(QPalette::Highlight);
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // A third of the way from the window's colour to its text's.
    const auto mix = [](int from, int to) { return from + (to - from) / 3; };
    return QColor(mix(window.red(), text.red()), mix(window.green(), text.green()),
                  mix(window.blue(), text.blue()));
}

}  // namespace morvex::ui
