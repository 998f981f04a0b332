// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/press_gate.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>

namespace morvex::ui {

namespace {

bool PressesTheButton(const QKeyEvent& key) {
    const Qt::KeyboardModifiers others = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return others == Qt::NoModifier;
        default:
            return false;
    }
}

}  // namespace

PressGate::PressGate(QAbstractButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
}

void PressGate::Run(const std::function<void()>& work) {
    const quint64 start = clickTime_;
    clickTime_ = 0;
    QElapsedTimer busy;
    busy.start();
    work();
    // A click from code or a screen reader has no time, and leaves the clock as it was.
    if (start != 0) {
        lastRunEnd_ = start + static_cast<quint64>(busy.elapsed()) + 1;
    }
}

bool PressGate::WaitedOutARun(quint64 time) const {
    // The server's clock counts milliseconds in 32 bits and wraps; the difference does not.
    return lastRunEnd_ != 0 && time != 0 &&
           static_cast<qint32>(static_cast<quint32>(time - lastRunEnd_)) < 0;
}

bool PressGate::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (!PressesTheButton(key)) return false;
            const auto released = lastRelease_.find(key.key());
            const bool repeat = key.isAutoRepeat() || held_.contains(key.key()) ||
                                (key.timestamp() != 0 && released != lastRelease_.end() &&
                                 released->second == key.timestamp());
            held_.insert(key.key());
            if (!repeat && !WaitedOutARun(key.timestamp())) {
                clickTime_ = key.timestamp();
                button_->click();
                clickTime_ = 0;
                // Space shows the button down for as long as it is held, as a button does; not
                // where the run's error box took the focus and will take the release.
                if (key.key() == Qt::Key_Space && held_.contains(Qt::Key_Space)) {
                    button_->setDown(true);
                }
            }
            return true;
        }
        case QEvent::KeyRelease: {
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (!PressesTheButton(key)) return false;
            if (!key.isAutoRepeat()) {
                held_.erase(key.key());
                lastRelease_[key.key()] = key.timestamp();
                if (key.key() == Qt::Key_Space) button_->setDown(false);
            }
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return WaitedOutARun(static_cast<QMouseEvent*>(event)->timestamp());
        case QEvent::MouseButtonRelease:
            // The button clicks while it handles the release.
            clickTime_ = static_cast<QMouseEvent*>(event)->timestamp();
            return false;
        case QEvent::FocusOut:
            // A key released elsewhere is seen released here no more.
            held_.clear();
            return false;
        default:
            return false;
    }
}

}  // namespace morvex::ui
