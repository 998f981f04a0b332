// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "ui/window_rules.h"

class QLineEdit;
class QToolButton;

namespace morvex::ui {

// A vertical pair of arrows bound to an edit box, moving a position from 0 to 100 by one and
// writing it into the box as digits; the Up and Down keys in the box press the arrows too.
// Qt's own spin box owns its text and validates it, but the count box must stay free text.
class UpDown : public QWidget {
    Q_OBJECT

public:
    // Binds to buddy and writes the start position into it, as the classic control does.
    UpDown(QLineEdit* buddy, QWidget* parent);

    int Position() const { return position_; }
    QLineEdit* Buddy() const { return buddy_; }
    QToolButton* UpArrow() const { return up_; }
    QToolButton* DownArrow() const { return down_; }

    // One press of an arrow.
    void Step(SpinDirection direction);
    // Sets the position, held within the range, as a screen reader's value change asks.
    void MoveTo(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Writes the position into the box and tells a screen reader the box's new value: the box
    // has the focus, and a reader speaks a value change only for the focused object.
    void Show(int position);

    QLineEdit* buddy_;
    QToolButton* up_;
    QToolButton* down_;
    int position_;
};

}  // namespace morvex::ui
