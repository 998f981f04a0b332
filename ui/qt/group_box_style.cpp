// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/group_box_style.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QGroupBox>
#include <QImageReader>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

namespace morvex::ui {

namespace {

// Where Qt keeps Fusion's group box frame, and how much of each edge stays unstretched.
constexpr const char* kFusionFrameImage =
    ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png";
constexpr QMargins kFusionFrameEdges{6, 6, 6, 6};
// Below the caption line, which is as tall as the caption's text or an indicator, whichever is
// taller, Fusion leaves this much before the frame's top edge.
constexpr int kFusionCaptionGap = 3;
// Rows of a frame drawn at one time. Qt's raster painter splits a fill among threads once it
// spans about a hundred rows; a tab widget's two outlines give four edges in each band.
constexpr int kFrameBand = 24;

// Draws a tall frame a band of rows at a time, each clipped to its rows; clipping leaves every
// pixel as one drawing would make it, and no single fill grows large enough to go to threads.
template <typename Draw>
void DrawInBands(QPainter* painter, const QRect& area, Draw draw) {
    for (int top = area.top(); top <= area.bottom(); top += kFrameBand) {
        painter->save();
        painter->setClipRect(QRect(area.left(), top, area.width(), kFrameBand), Qt::IntersectClip);
        draw();
        painter->restore();
    }
}

}  // namespace

GroupBoxStyle* GroupBoxStyle::Instance() {
    static GroupBoxStyle* const style = [] {
        auto* made = new GroupBoxStyle();
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return style;
}

// A style of its own as the base: a proxy owns its base, and the application keeps its own.
GroupBoxStyle::GroupBoxStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

const QPixmap& GroupBoxStyle::FrameImage() const {
    if (!frameLoaded_) {
        frameLoaded_ = true;
        if (baseStyle()->name().compare("fusion", Qt::CaseInsensitive) == 0) {
            QImageReader reader(kFusionFrameImage, "png");
            reader.setAutoDetectImageFormat(false);
            frame_ = QPixmap::fromImage(reader.read());
        }
    }
    return frame_;
}

void GroupBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameTabWidget) {
        DrawInBands(painter, option->rect,
                    [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
        return;
    }
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    if (element != PE_FrameGroupBox || box == nullptr || box->title().isEmpty() ||
        box->isCheckable() || FrameImage().isNull()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const int captionLine = std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                     option->fontMetrics.height());
    const QRect frame = option->rect.adjusted(0, captionLine + kFusionCaptionGap, 0, 0);
    DrawInBands(painter, frame,
                [&] { qDrawBorderPixmap(painter, frame, kFusionFrameEdges, FrameImage()); });
}

}  // namespace morvex::ui
