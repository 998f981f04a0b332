// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <map>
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
// release is taken as a repeat too. A press or a mouse click older than the end of the last run
// waited in the queue while that run was busy, and is dropped. Events carry the server's clock;
// where a platform gives no time (0), only the marks count.
class PressGate : public QObject {
public:
    // Watches button's events for the rest of its life.
    explicit PressGate(QAbstractButton* button);

    // Does the work of one click of the button and notes when it ended on the events' clock.
    void Run(const std::function<void()>& work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool WaitedOutARun(quint64 time) const;

    QAbstractButton* button_;
    // The time of the event that is clicking the button now, 0 where none is.
    quint64 clickTime_ = 0;
    // When the last run with a time ended, 0 before the first.
    quint64 lastRunEnd_ = 0;
    std::set<int> held_;
    std::map<int, quint64> lastRelease_;
};

}  // namespace morvex::ui
