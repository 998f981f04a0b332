// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "tests/ui/qt/text_queries.h"
#include "ui/qt/accessible_names.h"
#include "ui/qt/count_box_accessible.h"
#include "ui/qt/up_down.h"

namespace morvex::ui {
namespace {

// A bare count box with the spinner bound to it, as the window makes them, and a button to take
// the focus away.
class CountBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallAccessibleFactory();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        box = new CountBox(window.get());
        spinner = new UpDown(box, window.get());
        other = new QPushButton("Результат", window.get());
        column->addWidget(box);
        column->addWidget(spinner);
        column->addWidget(other);
        accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr);
    }

    std::unique_ptr<QWidget> window;
    CountBox* box = nullptr;
    UpDown* spinner = nullptr;
    QPushButton* other = nullptr;
    QAccessibleInterface* accessible = nullptr;
};

TEST_F(CountBoxTest, AnswersEveryTextQuery) {
    ASSERT_NE(accessible->textInterface(), nullptr);
    const QString texts[] = {"", "20", "abc", QString("Сорок два. Или 2,5? ").repeated(15)};
    for (const QString& text : texts) {
        box->setText(text);
        AskEveryPiece(accessible->textInterface());
        if (HasFatalFailure()) return;
    }
    // The words a reader asks for at the end of "20" (where the caret is after focus) are
    // the whole number.
    box->setText("20");
    int start = -2;
    int end = -2;
    for (auto boundary :
         {QAccessible::WordBoundary, QAccessible::SentenceBoundary, QAccessible::LineBoundary}) {
        EXPECT_EQ(accessible->textInterface()->textAtOffset(2, boundary, &start, &end), "20");
        EXPECT_EQ(std::pair(start, end), std::pair(0, 2));
    }
}

TEST_F(CountBoxTest, ReportsItsWholeSelectionAndEditsAsTyping) {
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    int start = -2;
    int end = -2;
    // clang-format off
    const struct { QString text; int from; int length; std::pair<int, int> selected; } cases[] = {
        {"20", 0, 2, {0, 2}}, {"abc", 0, 3, {0, 3}}, {"abc", 3, -2, {1, 3}},
        {"abc", 1, 1, {1, 2}}};
    // clang-format on
    for (const auto& c : cases) {
        box->setText(c.text);
        box->setSelection(c.from, c.length);
        ASSERT_EQ(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        EXPECT_EQ(std::pair(start, end), c.selected) << c.text.toStdString();
        EXPECT_EQ(text->text(start, end), box->selectedText());
    }
    box->deselect();
    EXPECT_EQ(text->selectionCount(), 0);
    text->setSelection(0, 1, 3);
    EXPECT_EQ(box->selectedText(), "bc");
    text->removeSelection(0);
    EXPECT_FALSE(box->hasSelectedText());
    text->setCursorPosition(1);
    EXPECT_EQ(text->cursorPosition(), 1);

    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    editable->replaceText(0, 3, "7");
    EXPECT_EQ(box->text(), "7");
    editable->insertText(1, "5");
    EXPECT_EQ(box->text(), "75");
    editable->deleteText(0, 1);
    EXPECT_EQ(box->text(), "5");
    box->undo();
    EXPECT_EQ(box->text(), "75");
}

TEST_F(CountBoxTest, ItsValueIsTheNumberItHoldsAndEachStepIsTold) {
    // A spin box, so that a reader tells the arrows step it, yet free text to type in.
    EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
    EXPECT_TRUE(accessible->state().editable);
    EXPECT_NE(accessible->editableTextInterface(), nullptr);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue(), 20);
    EXPECT_EQ(value->minimumValue(), 0);
    EXPECT_EQ(value->maximumValue(), 100);
    EXPECT_EQ(value->minimumStepSize(), 1);

    // Qt hands the value-changed events only to a reader listening over AT-SPI, which the
    // screen-reader check has; here the value they carry is read back after each step.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(value->currentValue(), 21);
    spinner->DownArrow()->click();
    spinner->DownArrow()->click();
    EXPECT_EQ(value->currentValue(), 19);
    EXPECT_EQ(accessible->text(QAccessible::Value), "19");

    // The value is what the box holds, typed or stepped to, whatever the spinner's position; for
    // a text that is no whole number it is not a number, and a reader reads the text. A step is
    // offered only with a number: one below 0 has a reader say no number at all.
    // clang-format off
    const struct { QString text; bool down; std::optional<double> value; bool stepped; } cases[] = {
        {"500", false, 500, true}, {"500", true, 100, true}, {"-3", false, -3, true},
        {"20", false, 20, true}, {"", false, {}, false}, {"abc", false, {}, false},
        {" 7", false, {}, false}, {"$A", false, {}, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        box->setText(c.text);
        if (c.down) QTest::keyClick(box, Qt::Key_Down);
        SCOPED_TRACE(c.text.toStdString());
        const QVariant now = value->currentValue();
        if (c.value) {
            EXPECT_EQ(now.toDouble(), *c.value);
        } else {
            EXPECT_TRUE(std::isnan(now.toDouble())) << now.toDouble();
        }
        EXPECT_EQ(accessible->text(QAccessible::Value), box->text());
        const double step = value->minimumStepSize().toDouble();
        if (c.stepped) {
            EXPECT_EQ(step, 1);
        } else {
            EXPECT_LT(step, 0);
        }
    }

    // A value set by a reader moves the spinner, within its range.
    box->setText("20");
    value->setCurrentValue(57);
    EXPECT_EQ(box->text(), "57");
    EXPECT_EQ(spinner->Position(), 57);
    value->setCurrentValue(500);
    EXPECT_EQ(box->text(), "100");
}

// Come to by Tab the count box selects its text as a line edit does, one turn of the event loop
// later, so that a reader is told of the focus first; any other focus leaves the text as it was.
TEST_F(CountBoxTest, SelectsItsTextOnceItsFocusIsTold) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The box is the window's first stop; the focus must come to it for the test to see.
    other->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(box->hasFocus());
    box->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(box->hasSelectedText());
    QCoreApplication::processEvents();
    EXPECT_EQ(box->selectedText(), "20");
    other->setFocus(Qt::TabFocusReason);
    box->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(box->hasSelectedText());
}

}  // namespace
}  // namespace morvex::ui
