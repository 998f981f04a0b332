// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/window_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/layout.h"

namespace morvex::ui {
namespace {

// Compares the layout table with the separately written texts in both directions: each expected
// text must match its control's row, and each row that shows text must have an expected entry.
TEST(WindowTexts, TheLayoutTableReadsAsTheWindowMust) {
    EXPECT_EQ(kWindowTitle, testing::kTitleAsItReads);
    EXPECT_EQ(kMemoLines, testing::kMemoAsItReads);
    for (const testing::FixedText& fixed : testing::kTextsAsTheyRead) {
        const ControlSpec* row = FindControl(fixed.control);
        // A missing row ends the test here, before row->text would dereference null.
        ASSERT_NE(row, nullptr) << fixed.control;
        EXPECT_EQ(row->text, fixed.text) << fixed.control;
    }
    // And no text of the table goes unchecked.
    for (const ControlSpec& row : kLayout) {
        // Rows without text need no entry in the expected list.
        if (row.text.empty()) continue;
        bool listed = false;
        for (const testing::FixedText& fixed : testing::kTextsAsTheyRead) {
            listed = listed || fixed.control == row.name;
        }
        EXPECT_TRUE(listed) << row.name << " shows \"" << row.text << "\"";
    }
}

}  // namespace
}  // namespace morvex::ui
