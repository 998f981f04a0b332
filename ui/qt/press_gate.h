// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <set>

class QAbstractButton;

namespace morvex::ui {

// Keeps a push button to one click for each physical press. Enter and the keypad's Enter press
// it, as on Windows (a Qt button outside a dialog answers Space only), and so does Space, both
// on the key's going down: a button that clicks when Space comes up would click again for every
// repeat a held key sends.
//
// A held key repeats as a release and a press. An idle X server marks both as repeats, a loaded
// one sends them unmarked, with one time for both: a press at the time of the same key's last
// release is taken as a repeat too. A press or a mouse click made while the last run was busy
// (its time between the run's start and end) waited in the queue, and is dropped. Events carry
// the server's clock, 32 bits of milliseconds that wrap every 49.7 days; the server delivers in
// order, so once any event later than the run's end has come, nothing of the run's is left in
// the queue and the run is forgotten. Where a platform gives no time (0), only the marks count.
class PressGate : public QObject {
public:
    // Watches button's events for the rest of its life.
    explicit PressGate(QAbstractButton* button);

    // Does the work of one click of the button and notes when it ended on the events' clock.
    void Run(const std::function<void()>& work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether an event at this time was made while the last run was busy; an event with a
    // time after it forgets that run.
    bool QueuedDuringLastRun(quint64 time);

    QAbstractButton* button_;
    // The time of the event that is clicking the button now, 0 where none is.
    quint64 clickTime_ = 0;
    // The last run with a time, on the server's 32-bit clock, while events made during it may
    // still be queued.
    struct Span {
        quint32 start;
        quint32 end;
    };
    std::optional<Span> lastRun_;
    std::set<int> held_;
    std::map<int, quint64> lastRelease_;
};

}  // namespace morvex::ui
