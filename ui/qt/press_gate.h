// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "ui/press_rule.h"

class QAbstractButton;

namespace morvex::ui {

// Enter and the keypad's Enter press a push button, as on Windows (a Qt button outside a dialog
// answers Space only), and so does Space, each once per physical press and on the key's going
// down: a button that clicks when Space comes up would click again for every repeat a held key
// sends. A held key repeats as a release and a press. An idle X server marks both as repeats, a
// loaded one sends them unmarked, with one time for both: a press at the time of the same key's
// last release is taken as a repeat too. Where a platform gives no time (0), only the marks
// count.
class KeyActivation : public QObject {
public:
    // Watches button's keys for the rest of its life.
    explicit KeyActivation(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* button_;
    std::set<int> held_;
    std::map<int, quint64> lastRelease_;
};

// The rule for input during a run (ui/press_rule.h) on one button: a press of it made while the
// last run was busy, by the mouse or by a key that presses it, is dropped; all else passes.
// Installed after the button's KeyActivation, it sees every event before that does.
class PressGate : public QObject {
public:
    // Watches button's events for the rest of its life.
    explicit PressGate(QAbstractButton* button);

    // Does the work of one click of the button and notes how long it kept the thread. A click
    // made by the mouse or a key on the button runs from the time of that event, which the gate
    // holds only until the event loop takes the next event; a click from code or a screen reader
    // has no time and leaves the last run as it was.
    void Run(const std::function<void()>& work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* button_;
    RunSpan lastRun_;
    // The time of the button's event that is being handled now.
    std::optional<quint64> underWay_;
};

}  // namespace morvex::ui
