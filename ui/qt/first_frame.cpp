// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/first_frame.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace morvex::ui {

namespace {

// Watches the window for its first expose. Qt paints a window and sends its frame to the display
// while it handles the expose, so work posted from there runs once that frame is out.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWindow* window, std::function<void()> work)
        : QObject(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    work_();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> work_;
};

}  // namespace

void AfterFirstFrame(QWidget& window, std::function<void()> work) {
    QWindow* handle = window.windowHandle();
    // A window not shown yet, or already on the display, has no first frame to wait for.
    if (handle == nullptr || handle->isExposed()) {
        work();
        return;
    }
    new FirstFrameWatch(handle, std::move(work));
}

}  // namespace morvex::ui
