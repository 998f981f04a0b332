// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "ui/error_report.h"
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
    // Watches button's keys for the rest of its life, and hands each press of it to press with
    // the time the key went down.
    KeyActivation(QAbstractButton* button, std::function<void(quint64 time)> press);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* button_;
    std::function<void(quint64 time)> press_;
    std::set<int> held_;
    std::map<int, quint64> lastRelease_;
};

// The rule for input during a run (ui/press_rule.h) on one button, which it runs: a press of it
// made while the last run was busy, by the mouse or by a key that presses it, is dropped; all
// else passes. Once a run is over, the input made meanwhile is handled, in its order, before
// what the run escaped is told: told at once, its box would take that input for its own.
class PressGate : public QObject {
public:
    // Runs run once for each click of button, for the rest of its life, and hands what a run
    // escaped to tell. A click by the mouse or a key runs from the time of the event that makes
    // it; one from code or a screen reader (QAbstractButton::click) has no time and leaves the
    // last run as it was.
    PressGate(QAbstractButton* button, std::function<std::optional<ErrorReport>()> run,
              std::function<void(const ErrorReport&)> tell);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One click, made at start on the input's clock where it was made by the mouse or a key.
    void Run(std::optional<quint32> start);

    QAbstractButton* button_;
    std::function<std::optional<ErrorReport>()> run_;
    std::function<void(const ErrorReport&)> tell_;
    RunSpan lastRun_;
};

}  // namespace morvex::ui
