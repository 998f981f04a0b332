// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/window_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <string>

#include "generation/random_stream.h"
#include "tests/platform/run_folder.h"
#include "ui/qt/unit1.h"

namespace morvex::ui {
namespace {

// What a control shows as its text, whatever kind of widget it is; for a notebook the caption
// of its first tab.
std::string ShownText(const QWidget* control) {
    // Stays as the result when the control is null or none of the kinds below, so a mismatch in
    // the test shows "(no text)" rather than an empty string.
    QString text = "(no text)";
    // Each cast gives null for another kind of widget and falls through to the next; the base
    // class covers push buttons, check boxes and radio buttons alike.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        text = button->text();
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
        text = label->text();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        text = edit->text();
    } else if (const auto* box = qobject_cast<const QGroupBox*>(control)) {
        text = box->title();
    } else if (const auto* notebook = qobject_cast<const QTabWidget*>(control)) {
        text = notebook->tabText(0);
    } else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control)) {
        text = memo->toPlainText();
    }
    return text.toStdString();
}

class WindowTextsTest : public testing::RunFolder {};

TEST_F(WindowTextsTest, TheWindowReadsAsItMust) {
    RandomStream random;
    const TForm1 form(Environment(random));
    EXPECT_EQ(form.windowTitle().toStdString(), testing::kTitleAsItReads);
    const auto* memo = form.findChild<const QWidget*>("Memo1");
    ASSERT_NE(memo, nullptr);
    // The memo's plain text has "\n" between its lines and none added after the last, so a fourth
    // line, even an empty one, fails here.
    EXPECT_EQ(ShownText(memo), std::string(testing::kMemoAsItReads[0]) + "\n" +
                                   std::string(testing::kMemoAsItReads[1]) + "\n" +
                                   std::string(testing::kMemoAsItReads[2]));
    for (const testing::FixedText& fixed : testing::kTextsAsTheyRead) {
        // Searches all descendants by object name, at any depth; the length goes along, so the
        // name needs no closing zero.
        const auto* control = form.findChild<const QWidget*>(
            QString::fromUtf8(fixed.control.data(), qsizetype(fixed.control.size())));
        // A missing control ends the whole test, while a wrong text below lets the loop go on to
        // the remaining controls.
        ASSERT_NE(control, nullptr) << fixed.control;
        EXPECT_EQ(ShownText(control), fixed.text) << fixed.control;
    }
}

}  // namespace
}  // namespace morvex::ui
