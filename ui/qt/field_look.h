// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QMargins>
#include <QRect>

class QFontMetrics;
class QPalette;
class QString;

namespace morvex::ui {

// The count box is 33 x 21 pixels, small for today's styles: one keeps text margins that leave
// room for less than "1000" (Adwaita's 8 pixels a side), another, finding no room for its frame
// around a line of text, draws none and leaves a bare base on the window (Breeze below 24 pixels).
// These rules give such a box what it needs without changing its size or its style.

// What QLineEdit keeps on either side of its text inside the text margins, whatever the style.
inline constexpr int kLineEditOwnMargin = 2;

// The box's text margins: the style's own, cut down where they would leave the text area
// (contents less margins) narrower than widest with the caret beside it, or lower than one line
// of the font; where even the whole contents rectangle is too small, the text area reaches into
// the style's frame, never past the box's edge.
QMargins FittedTextMargins(const QMargins& styleMargins, const QRect& contents, const QRect& box,
                           const QFontMetrics& metrics, const QString& widest);

// Whether the style keeps no room for a frame around the text, and so draws none.
bool StyleLeavesNoFrame(const QRect& contents, const QRect& box);

// The outline the box draws where its style draws no frame: the window's text colour mixed into
// the window's, as a style's own frames are made, so that it shows in a light and a dark palette
// alike; the highlight while the box has the focus.
QColor OutlineColour(const QPalette& palette, bool focused);

}  // namespace morvex::ui
