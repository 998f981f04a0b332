// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/press_gate.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaObject>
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

// Whether the event would start a run: a press of the button by the mouse or by its keys.
bool WouldPress(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::KeyPress:
            return PressesTheButton(static_cast<const QKeyEvent&>(event));
        default:
            return false;
    }
}

}  // namespace

KeyActivation::KeyActivation(QAbstractButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
}

bool KeyActivation::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (!PressesTheButton(key)) return false;
            const auto released = lastRelease_.find(key.key());
            const bool repeat = key.isAutoRepeat() || held_.contains(key.key()) ||
                                (key.timestamp() != 0 && released != lastRelease_.end() &&
                                 released->second == key.timestamp());
            held_.insert(key.key());
            if (!repeat) {
                button_->click();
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
        case QEvent::FocusOut:
            // A key released elsewhere is seen released here no more.
            held_.clear();
            return false;
        default:
            return false;
    }
}

PressGate::PressGate(QAbstractButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
}

void PressGate::Run(const std::function<void()>& work) {
    const std::optional<quint64> start = underWay_;
    QElapsedTimer busy;
    busy.start();
    work();
    if (start && *start != 0) {
        lastRun_.Ran(static_cast<quint32>(*start), static_cast<quint32>(busy.elapsed()));
    }
}

bool PressGate::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (!FromTheServer(*event)) return false;
    const quint64 time = static_cast<QInputEvent*>(event)->timestamp();
    if (time == 0) return false;
    // A press made during the last run is dropped. Its release passes: the key activation
    // then knows the key is up, and a release alone presses nothing.
    const bool during = lastRun_.Covers(static_cast<quint32>(time));
    lastRun_.Came(static_cast<quint32>(time));
    if (during && WouldPress(*event)) return true;
    // An event the button may click with: its time stands for the click while the event is
    // handled, and is forgotten once the event loop is back for the next one.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress) {
        underWay_ = time;
        QMetaObject::invokeMethod(this, [this] { underWay_.reset(); }, Qt::QueuedConnection);
    }
    return false;
}

}  // namespace morvex::ui
