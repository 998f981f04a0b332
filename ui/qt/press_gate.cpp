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

// The events that come from the server with its time. Qt makes others of its own (hover, enter)
// whose times need not be the server's.
bool FromTheServer(const QEvent& event) {
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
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
    // A click from code or a screen reader has no time, and leaves the last run as it was.
    if (start != 0) {
        const auto begun = static_cast<quint32>(start);
        lastRun_ = Span{begun, begun + static_cast<quint32>(busy.elapsed()) + 1};
    }
}

bool PressGate::QueuedDuringLastRun(quint64 time) {
    if (!lastRun_ || time == 0) return false;
    // Distances from the run's start on the wrapping clock: every event after the click is at
    // or after the start, so a time beyond the run's length lies after its end.
    const quint32 sinceStart = static_cast<quint32>(time) - lastRun_->start;
    if (sinceStart <= lastRun_->end - lastRun_->start) return true;
    lastRun_.reset();
    return false;
}

bool PressGate::eventFilter(QObject* /*watched*/, QEvent* event) {
    // Any of the server's events tells whether the last run's queue is behind; the press it may
    // be is judged by the same answer below.
    const bool queued = FromTheServer(*event) &&
                        QueuedDuringLastRun(static_cast<QInputEvent*>(event)->timestamp());
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (!PressesTheButton(key)) return false;
            const auto released = lastRelease_.find(key.key());
            const bool repeat = key.isAutoRepeat() || held_.contains(key.key()) ||
                                (key.timestamp() != 0 && released != lastRelease_.end() &&
                                 released->second == key.timestamp());
            held_.insert(key.key());
            if (!repeat && !queued) {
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
            return queued;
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
