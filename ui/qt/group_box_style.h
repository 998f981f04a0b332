// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QProxyStyle>

namespace morvex::ui {

// The application's style with one thing done differently: the frame of a captioned group box
// under Fusion. Fusion draws that frame from an image it loads by file name, and Qt, asked for
// an image by name, first loads every image-format plugin installed to ask whether one of them
// reads PNG: a few milliseconds and half a megabyte at start, for one frame. This style draws
// the same image, read as PNG outright, in the same place, so the frame looks the same pixel for
// pixel; under any other style, and for everything else, the application's style draws.
//
// It draws that frame, and a tab widget's frame, in bands a few dozen rows tall, each clipped to
// its own rows, so that the same pixels come out. Qt's raster painter hands a fill of more than
// about a hundred rows to a pool of worker threads, and the tall edges of these two frames were
// the only such fills in the window: seven threads, each with its own heap arena, for one frame.
class GroupBoxStyle : public QProxyStyle {
    Q_OBJECT

public:
    // One for the whole application, deleted with it.
    static GroupBoxStyle* Instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    GroupBoxStyle();

    // Fusion's frame image, or a null pixmap where there is none to draw.
    const QPixmap& FrameImage() const;

    mutable bool frameLoaded_ = false;
    mutable QPixmap frame_;
};

}  // namespace morvex::ui
