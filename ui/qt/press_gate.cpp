// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/press_gate.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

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

// The button's own rule for the mouse: a left button's release over it while it is down clicks it.
bool ClicksTheButton(const QMouseEvent& release, const QAbstractButton& button) {
    return release.button() == Qt::LeftButton && button.isEnabled() && button.isDown() &&
           button.rect().contains(release.position().toPoint());
}

// The time input was made at on its 32-bit clock, where the platform gives one.
std::optional<quint32> MadeAt(quint64 time) {
    if (time == 0) return std::nullopt;
    return static_cast<quint32>(time);
}

}  // namespace

KeyActivation::KeyActivation(QAbstractButton* button, std::function<void(quint64 time)> press)
    : QObject(button), button_(button), press_(std::move(press)) {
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
                press_(key.timestamp());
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

PressGate::PressGate(QAbstractButton* button, std::function<std::optional<ErrorReport>()> run,
                     std::function<void(const ErrorReport&)> tell)
    : QObject(button), button_(button), run_(std::move(run)), tell_(std::move(tell)) {
    // Watching after the key activation, the gate sees every event before it does.
    new KeyActivation(button, [this](quint64 time) { Run(MadeAt(time)); });
    button->installEventFilter(this);
    // The mouse's and the keys' clicks come through the gate; only code and a screen reader
    // click the button itself.
    connect(button, &QAbstractButton::clicked, this, [this] { Run(std::nullopt); });
}

void PressGate::Run(std::optional<quint32> start) {
    QElapsedTimer busy;
    busy.start();
    const std::optional<ErrorReport> escaped = run_();
    if (start) lastRun_.Ran(*start, static_cast<quint32>(busy.elapsed()));
    if (!escaped) return;
    QCoreApplication::processEvents();
    tell_(*escaped);
}

bool PressGate::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (!FromTheServer(*event)) return false;
    const std::optional<quint32> time = MadeAt(static_cast<QInputEvent*>(event)->timestamp());
    if (time) {
        // A press made during the last run is dropped. Its release passes: the key activation
        // then knows the key is up, and a release alone presses nothing.
        const bool during = lastRun_.Covers(*time);
        lastRun_.Came(*time);
        if (during && WouldPress(*event)) return true;
    }
    // The release that clicks is the gate's to run, from its own time.
    if (event->type() == QEvent::MouseButtonRelease &&
        ClicksTheButton(*static_cast<QMouseEvent*>(event), *button_)) {
        button_->setDown(false);
        Run(time);
        return true;
    }
    return false;
}

}  // namespace morvex::ui
