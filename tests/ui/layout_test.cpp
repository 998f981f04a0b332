// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "generation/kind_selection.h"

namespace morvex::ui {
namespace {

// What the window has been since its first version, stated here once: every other test, the
// window's and the scripts' (through the build's window_facts.sh), reads these from the table,
// so a change of any of them fails here and nowhere else by surprise.
TEST(Layout, KeepsTheWindowsFixedFacts) {
    EXPECT_EQ(kClientSize.width, 442);
    EXPECT_EQ(kClientSize.height, 457);
    EXPECT_EQ(kKindCount, 14);
    EXPECT_EQ(kSpinnerStart, 20);
    EXPECT_EQ(kSpinnerMin, 0);
    EXPECT_EQ(kSpinnerMax, 100);
    // The panel along the bottom, and the counter in it.
    const Rect panel = ClientRect(*FindControl("Panel1"));
    EXPECT_EQ(panel.left, 8);
    EXPECT_EQ(panel.top, 416);
    EXPECT_EQ(panel.width, 425);
    EXPECT_EQ(panel.height, 33);
    EXPECT_EQ(ClientRect(*FindControl("Label5")).left, 328);
    EXPECT_EQ(ClientRect(*FindControl("Label5")).top, 424);
}

// The check that ties the count box's text to kSpinnerStart, which a wrong digit, a digit
// short or over, or a leading zero must not pass.
static_assert(WritesNumber("20", 20) && WritesNumber("0", 0) && WritesNumber("100", 100));
static_assert(!WritesNumber("2", 20) && !WritesNumber("200", 20) && !WritesNumber("21", 20));
static_assert(!WritesNumber("020", 20) && !WritesNumber("", 0) && !WritesNumber("-1", -1));

// Checks the window's static tables, with no window made. The rows of kLayout must have unique
// names, follow their parents and fit inside them, and the lookups by name and by kind must find
// the right rows. ClientRect is checked to add up a control's position through its parents, and
// the tab order to agree with the same table.
TEST(Layout, NamesAreUniqueAndParentsComeFirst) {
    std::set<std::string_view> seen;
    for (const ControlSpec& control : kLayout) {
        // An empty parent marks a top-level control. Names enter the set only after this check, so
        // a row naming itself or a later row as its parent fails.
        if (!control.parent.empty()) {
            EXPECT_TRUE(seen.count(control.parent)) << control.name << " before its parent";
        }
        EXPECT_TRUE(seen.insert(control.name).second) << control.name << " twice";
    }
}

TEST(Layout, CheckBoxesTickTheirOwnKindInCatalogueOrderTopDown) {
    int lastTop = 0;
    for (int kind = 1; kind <= kKindCount; ++kind) {
        const ControlSpec* box = CheckBoxOfKind(kind);
        ASSERT_NE(box, nullptr) << kind;
        EXPECT_EQ(box->name, "c1b" + std::to_string(kind));
        EXPECT_EQ(box->parent, "GroupBox1");
        EXPECT_TRUE(box->bold);
        EXPECT_GT(box->rect.top, lastTop);
        lastTop = box->rect.top;
    }
    EXPECT_EQ(CheckBoxOfKind(0), nullptr);
    EXPECT_EQ(CheckBoxOfKind(kKindCount + 1), nullptr);
}

TEST(Layout, ClientRectsAddTheParentsAndThePage) {
    const Rect group = ClientRect(*FindControl("GroupBox1"));
    EXPECT_EQ(group.left, 20);
    EXPECT_EQ(group.top, 96);
    // Outside the notebook no page offset: the counter lies at its own place in the panel.
    const Rect panel = ClientRect(*FindControl("Panel1"));
    const Rect counter = ClientRect(*FindControl("Label5"));
    EXPECT_EQ(counter.left, panel.left + 320);
    EXPECT_EQ(counter.top, panel.top + 8);
    const Rect last = ClientRect(*FindControl("Label3"), Offset{0, 20});
    EXPECT_EQ(last.left, 8 + 0 + 8 + 24);
    EXPECT_EQ(last.top, 64 + 20 + 8 + 280);
}

TEST(Layout, EveryControlLiesInsideItsParentAndTheWindow) {
    for (const ControlSpec& control : kLayout) {
        const Rect r = ClientRect(control);
        EXPECT_GE(r.left, 0) << control.name;
        EXPECT_GE(r.top, 0) << control.name;
        EXPECT_LE(r.left + r.width, kClientSize.width) << control.name;
        EXPECT_LE(r.top + r.height, kClientSize.height) << control.name;
        if (const ControlSpec* parent = FindControl(control.parent)) {
            // A control's own rect is relative to its parent, so it is compared with the parent's
            // size, not its position; touching the far edge is allowed.
            EXPECT_LE(control.rect.left + control.rect.width, parent->rect.width) << control.name;
            EXPECT_LE(control.rect.top + control.rect.height, parent->rect.height) << control.name;
        }
    }
}

}  // namespace
}  // namespace morvex::ui

namespace morvex::ui {
namespace {

TEST(TabOrder, NamesControlsOfTheLayoutOnceEach) {
    for (std::size_t i = 0; i < kTabOrder.size(); ++i) {
        EXPECT_NE(FindControl(kTabOrder[i]), nullptr) << kTabOrder[i];
        // Comparing with earlier entries only covers each pair once.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(kTabOrder[i], kTabOrder[j]);
    }
    for (int kind = 1; kind <= kKindCount; ++kind) {
        // The check boxes must open the tab order: kind 1 at index 0, kind 14 at index 13.
        EXPECT_EQ(kTabOrder[static_cast<std::size_t>(kind - 1)], CheckBoxOfKind(kind)->name);
    }
}

}  // namespace
}  // namespace morvex::ui
