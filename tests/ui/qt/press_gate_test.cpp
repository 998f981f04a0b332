// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/press_gate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace morvex::ui {
namespace {

// A bare button with the window's press gate, whose clicks each count as a run that keeps the
// thread for busyMs, beside a check box and a line edit that input made during a run may be
// meant for.
class PressRuleTest : public ::testing::Test {
protected:
    void Busy(int busyMs) {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        button = new QPushButton("Результат", window.get());
        box = new QCheckBox("c1b1", window.get());
        edit = new QLineEdit(window.get());
        // Only the box's caption and mark take a click, which lands in the middle.
        box->setFixedSize(box->sizeHint());
        column->addWidget(box);
        column->addWidget(edit);
        column->addWidget(button);
        new PressGate(
            button,
            [this, busyMs] {
                ++runs;
                if (during) during();
                QTest::qSleep(busyMs);
                return escapes;
            },
            [this](const ErrorReport& report) { told.emplace_back(report.text, edit->text()); });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        button->setFocus(Qt::TabFocusReason);
        runs = 0;
    }

    std::unique_ptr<QWidget> window;
    QPushButton* button = nullptr;
    QCheckBox* box = nullptr;
    QLineEdit* edit = nullptr;
    std::size_t runs = 0;
    // What each run does besides keeping the thread, and what it escapes.
    std::function<void()> during;
    std::optional<ErrorReport> escapes;
    // Each report told, with what the line edit held when it was.
    std::vector<std::pair<std::string, QString>> told;
};

// One event as the X server hands it over: a key's press or release, or a mouse button's, at a
// time on the server's clock in milliseconds.
struct Input {
    QEvent::Type type;
    int key;  // Qt::Key for a key event; unused for the mouse
    quint64 time;
    bool markedRepeat = false;
};

void Deliver(QWidget* target, const Input& input) {
    if (input.type == QEvent::KeyPress || input.type == QEvent::KeyRelease) {
        const QString text = input.key == Qt::Key_Space ? " " : "\r";
        QKeyEvent event(input.type, input.key, Qt::NoModifier, text, input.markedRepeat);
        event.setTimestamp(input.time);
        QApplication::sendEvent(target, &event);
        return;
    }
    const QPointF centre = QRectF(target->rect()).center();
    QMouseEvent event(input.type, centre, target->mapToGlobal(centre), Qt::LeftButton,
                      input.type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    event.setTimestamp(input.time);
    QApplication::sendEvent(target, &event);
}

// A key held for a second as a loaded server repeats it: every thirty milliseconds a release
// and a press with one time, neither marked as a repeat (or both marked, as an idle one does).
std::vector<Input> HeldKey(int key, quint64 from, bool marked) {
    std::vector<Input> inputs = {{QEvent::KeyPress, key, from}};
    for (quint64 time = from + 500; time < from + 1000; time += 30) {
        inputs.push_back({QEvent::KeyRelease, key, time, marked});
        inputs.push_back({QEvent::KeyPress, key, time, marked});
    }
    inputs.push_back({QEvent::KeyRelease, key, from + 1000});
    return inputs;
}

std::vector<Input> Presses(std::initializer_list<std::pair<int, quint64>> keys) {
    std::vector<Input> inputs;
    for (const auto& [key, time] : keys) {
        inputs.push_back({QEvent::KeyPress, key, time});
        inputs.push_back({QEvent::KeyRelease, key, time + 90});
    }
    return inputs;
}

TEST_F(PressRuleTest, EachPhysicalPressIsOneRunHowEverTheServerRepeats) {
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::size_t runs;
    };
    const quint64 t = 100000;
    const Case cases[] = {
        {"Space held, repeats unmarked", HeldKey(Qt::Key_Space, t, false), 1},
        {"Enter held, repeats unmarked", HeldKey(Qt::Key_Return, t, false), 1},
        {"Space held, repeats marked", HeldKey(Qt::Key_Space, t, true), 1},
        {"keypad Enter held, repeats unmarked", HeldKey(Qt::Key_Enter, t, false), 1},
        {"Space pressed twice", Presses({{Qt::Key_Space, t}, {Qt::Key_Space, t + 20000}}), 2},
        {"Enter, then Space", Presses({{Qt::Key_Return, t}, {Qt::Key_Space, t + 20000}}), 2},
        // A platform that gives no times still gets one run per press.
        {"two presses without a time", Presses({{Qt::Key_Space, 0}, {Qt::Key_Space, 0}}), 2},
        {"two clicks",
         {{QEvent::MouseButtonPress, 0, t},
          {QEvent::MouseButtonRelease, 0, t + 80},
          {QEvent::MouseButtonPress, 0, t + 20000},
          {QEvent::MouseButtonRelease, 0, t + 20080}},
         2},
    };
    ASSERT_NO_FATAL_FAILURE(Busy(0));
    quint64 shift = 0;
    for (const Case& sample : cases) {
        SCOPED_TRACE(sample.name);
        runs = 0;
        for (Input input : sample.inputs) {
            // Each case later on the clock than the last one's runs.
            if (input.time != 0) input.time += shift;
            Deliver(button, input);
        }
        EXPECT_EQ(runs, sample.runs);
        EXPECT_FALSE(button->isDown());
        shift += 1000000;
    }
}

// Presses and clicks the server queued while a run was busy are older than the run's end when
// they come in; none of them starts another run, and the next press after the run does.
TEST_F(PressRuleTest, PressesQueuedDuringARunStartNoFurtherRun) {
    ASSERT_NO_FATAL_FAILURE(Busy(300));

    const quint64 t = 500000;
    QElapsedTimer run;
    run.start();
    for (const Input& press : Presses({{Qt::Key_Space, t}})) Deliver(button, press);
    const quint64 ended = t + static_cast<quint64>(run.elapsed());
    ASSERT_EQ(runs, 1u);
    for (const Input& queued : std::vector<Input>{
             {QEvent::KeyPress, Qt::Key_Space, t + 100},
             {QEvent::KeyRelease, Qt::Key_Space, t + 150},
             {QEvent::KeyPress, Qt::Key_Return, t + 180},
             {QEvent::KeyRelease, Qt::Key_Return, t + 200},
             {QEvent::MouseButtonPress, 0, t + 220},
             {QEvent::MouseButtonRelease, 0, t + 250},
         }) {
        Deliver(button, queued);
    }
    EXPECT_EQ(runs, 1u);
    // Pressed after the run had ended.
    Deliver(button, {QEvent::KeyPress, Qt::Key_Space, ended + 500});
    Deliver(button, {QEvent::KeyRelease, Qt::Key_Space, ended + 590});
    EXPECT_EQ(runs, 2u);
    Deliver(button, {QEvent::MouseButtonPress, 0, ended + 5000});
    Deliver(button, {QEvent::MouseButtonRelease, 0, ended + 5080});
    EXPECT_EQ(runs, 3u);
}

// The server's clock is 32 bits of milliseconds: it passes 2^31 after 24.8 days and wraps to 0
// after 49.7. Each case starts a run with a Space press at its start time, then hands over the
// later events: a press after a long quiet starts a run whatever the clock did meanwhile, and
// one queued during a run still does not.
TEST_F(PressRuleTest, TheRuleFollowsTheServersClockThroughItsWrap) {
    constexpr quint64 k31 = quint64{1} << 31;
    constexpr quint64 k32 = quint64{1} << 32;
    const auto at = [](quint64 time) { return time % k32; };
    using E = QEvent;
    const int space = Qt::Key_Space;
    const int enter = Qt::Key_Return;
    struct Case {
        const char* name;
        quint64 start;
        std::vector<Input> later;
    };
    // clang-format off
    const Case cases[] = {
        {"a press 24.8 days after", 1000,
         {{E::KeyRelease, space, 1090}, {E::KeyPress, space, 1000 + k31 + 5000},
          {E::KeyRelease, space, 1000 + k31 + 5090}}},
        {"a click 24.8 days after", 1000,
         {{E::KeyRelease, space, 1090}, {E::MouseButtonPress, 0, 1000 + k31 + 5000},
          {E::MouseButtonRelease, 0, 1000 + k31 + 5080}}},
        // Back inside the run's times on the wrapped clock, but the release came after the run.
        {"a press 49.7 days after", 1000,
         {{E::KeyRelease, space, 6000}, {E::KeyPress, space, at(1000 + k32 + 20)},
          {E::KeyRelease, space, at(1000 + k32 + 110)}}},
        {"a run across 2^31", k31 - 50,
         {{E::KeyRelease, space, k31 + 10}, {E::KeyPress, enter, k31 + 30},
          {E::KeyRelease, enter, k31 + 50}, {E::MouseButtonPress, 0, k31 + 70},
          {E::MouseButtonRelease, 0, k31 + 90}, {E::KeyPress, space, k31 + 5000},
          {E::KeyRelease, space, k31 + 5090}}},
        {"a run across the wrap", k32 - 50,
         {{E::KeyRelease, space, at(k32 + 10)}, {E::KeyPress, enter, at(k32 + 30)},
          {E::KeyRelease, enter, at(k32 + 50)}, {E::MouseButtonPress, 0, at(k32 + 70)},
          {E::MouseButtonRelease, 0, at(k32 + 90)}, {E::KeyPress, space, at(k32 + 5000)},
          {E::KeyRelease, space, at(k32 + 5090)}}},
    };
    // clang-format on
    for (const Case& sample : cases) {
        SCOPED_TRACE(sample.name);
        ASSERT_NO_FATAL_FAILURE(Busy(150));
        runs = 0;
        Deliver(button, {QEvent::KeyPress, space, sample.start});
        ASSERT_EQ(runs, 1u);
        for (const Input& input : sample.later) Deliver(button, input);
        EXPECT_EQ(runs, 2u);
    }
}

// Input made during a run and meant for anything else than starting another run is handled
// after it, in its order: a click on a box, keys typed into the count box.
TEST_F(PressRuleTest, EverythingElseMadeDuringARunIsHandledAfterItInItsOrder) {
    ASSERT_NO_FATAL_FAILURE(Busy(300));
    const quint64 t = 700000;
    Deliver(button, {QEvent::KeyPress, Qt::Key_Space, t});
    ASSERT_EQ(runs, 1u);
    Deliver(box, {QEvent::MouseButtonPress, 0, t + 50});
    Deliver(box, {QEvent::MouseButtonRelease, 0, t + 80});
    for (const auto& [key, text, time] :
         {std::tuple{Qt::Key_4, "4", t + 100}, std::tuple{Qt::Key_2, "2", t + 120}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        press.setTimestamp(time);
        QApplication::sendEvent(edit, &press);
    }
    Deliver(button, {QEvent::KeyRelease, Qt::Key_Space, t + 150});
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(runs, 1u);
}

// A click from code or a screen reader runs, with no time of its own; what a run escaped is told
// after the keys typed during it have been handled, so that the error box does not take them
// for its own.
TEST_F(PressRuleTest, AClickWithoutATimeRunsAndItsReportWaitsForTheInputMadeMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(Busy(0));
    escapes = ErrorReport{"'abc' is not a valid integer value.", ""};
    during = [this] {
        for (const auto& [key, text] : {std::pair{Qt::Key_4, "4"}, std::pair{Qt::Key_2, "2"}}) {
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                            QString::fromLatin1(text)));
        }
    };
    button->click();
    EXPECT_EQ(runs, 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "'abc' is not a valid integer value.");
    EXPECT_EQ(told[0].second, "42");
}

}  // namespace
}  // namespace morvex::ui
