// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/up_down.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "generation/decimal_text.h"
#include "ui/layout.h"
#include "ui/qt/utf8_text.h"

namespace morvex::ui {

// buddy must not be null and has its text replaced here by the starting position. The arrows are
// children of this widget, which deletes them.
UpDown::UpDown(QLineEdit* buddy, QWidget* parent)
    : QWidget(parent),
      buddy_(buddy),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      position_(kSpinnerStart) {
    for (QToolButton* arrow : {up_, down_}) {
        arrow->setArrowType(arrow == up_ ? Qt::UpArrow : Qt::DownArrow);
        // Held down, an arrow keeps stepping, as the classic spinner does.
        arrow->setAutoRepeat(true);
        // The count box keeps the focus, so the arrow keys go on working after a click.
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    up_->setObjectName("UpDown1Up");
    down_->setObjectName("UpDown1Down");
    up_->setAccessibleName(FromUtf8(kSpinnerUpAccessibleName));
    down_->setAccessibleName(FromUtf8(kSpinnerDownAccessibleName));
    setAccessibleName(FromUtf8(kSpinnerAccessibleName));
    connect(up_, &QToolButton::clicked, this, [this] { Step(SpinDirection::Up); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(SpinDirection::Down); });

    // The filter sees the box's key presses before the box does, which lets Up and Down step while
    // the focus stays in the text.
    buddy_->installEventFilter(this);
    buddy_->setText(QString::fromStdString(FormatWhole(position_)));
}

// Steps from the text as it stands in the box, since typing there does not update position_; both
// are handed to SpinnerStep. Where it gives no value, text and position stay as they were.
void UpDown::Step(SpinDirection direction) {
    const std::optional<int> next =
        SpinnerStep(buddy_->text().toStdString(), position_, direction);
    if (next) Show(*next);
}

void UpDown::MoveTo(int position) { Show(std::clamp(position, kSpinnerMin, kSpinnerMax)); }

// Step and MoveTo both end here, so the stored position and the text change together. The value
// change is reported for the box, not for this widget.
void UpDown::Show(int position) {
    position_ = position;
    buddy_->setText(QString::fromStdString(FormatWhole(position_)));
    QAccessibleValueChangeEvent changed(buddy_, position_);
    QAccessible::updateAccessibility(&changed);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? SpinDirection::Up : SpinDirection::Down);
            // The press is consumed even when the step changed nothing, so the box never handles
            // these two keys itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The upper arrow takes the odd pixel, as the classic control splits its height.
    const int upper = (height() + 1) / 2;
    // A height of 21 gives the upper arrow 11 pixels and the lower 10, starting at 11; a height of
    // 20 gives 10 each. Taking the remainder leaves neither gap nor overlap.
    up_->setGeometry(0, 0, width(), upper);
    down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace morvex::ui
