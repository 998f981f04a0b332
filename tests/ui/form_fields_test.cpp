// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace morvex::ui {
namespace {

// A window class whose every control is the layout row it was bound to.
struct RowForm {
    // Null means not yet bound, which is how Bound() notices a field that is bound twice.
    const ControlSpec* Memo1 = nullptr;
    const ControlSpec* TabbedNotebook1 = nullptr;
    const ControlSpec* GroupBox1 = nullptr;
    // The number in each c1b name is the box's kind, counted from 1; the CheckBoxes test below
    // relies on that.
    const ControlSpec *c1b1 = nullptr, *c1b2 = nullptr, *c1b3 = nullptr, *c1b4 = nullptr;
    const ControlSpec *c1b5 = nullptr, *c1b6 = nullptr, *c1b7 = nullptr, *c1b8 = nullptr;
    const ControlSpec *c1b9 = nullptr, *c1b10 = nullptr, *c1b11 = nullptr, *c1b12 = nullptr;
    const ControlSpec *c1b13 = nullptr, *c1b14 = nullptr;
    const ControlSpec *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    const ControlSpec *Label4 = nullptr, *Label5 = nullptr;
    const ControlSpec* Panel1 = nullptr;
    const ControlSpec* Edit1 = nullptr;
    const ControlSpec* UpDown1 = nullptr;
    const ControlSpec* Morvex = nullptr;
};

// Lets BindFields pair the fields with the rows and records only the address of each row, so the
// rows must outlive the form returned here.
RowForm Bound() {
    RowForm form;
    BindFields(form, [](const ControlSpec*& field, const ControlSpec& row) {
        EXPECT_EQ(field, nullptr) << row.name << " bound twice";
        // A second binding still overwrites the first after the failure is recorded, so the tests
        // below see the last row given.
        field = &row;
    });
    return form;
}

// Each field, by its own identifier, against the row it was given: a field paired with
// another control's row shows here.
#define MORVEX_FIELD(name) std::pair<std::string, const ControlSpec*>(#name, form.name)

TEST(BindFields, EveryFieldGetsTheRowOfItsOwnName) {
    // The macro reads a variable called form, so this local must keep that name.
    // MORVEX_FIELD(Edit1) becomes the pair of "Edit1" and form.Edit1.
    const RowForm form = Bound();
    const std::vector<std::pair<std::string, const ControlSpec*>> fields = {
        MORVEX_FIELD(Memo1),     MORVEX_FIELD(TabbedNotebook1),
        MORVEX_FIELD(GroupBox1), MORVEX_FIELD(c1b1),
        MORVEX_FIELD(c1b2),      MORVEX_FIELD(c1b3),
        MORVEX_FIELD(c1b4),      MORVEX_FIELD(c1b5),
        MORVEX_FIELD(c1b6),      MORVEX_FIELD(c1b7),
        MORVEX_FIELD(c1b8),      MORVEX_FIELD(c1b9),
        MORVEX_FIELD(c1b10),     MORVEX_FIELD(c1b11),
        MORVEX_FIELD(c1b12),     MORVEX_FIELD(c1b13),
        MORVEX_FIELD(c1b14),     MORVEX_FIELD(Label1),
        MORVEX_FIELD(Label2),    MORVEX_FIELD(Label3),
        MORVEX_FIELD(Label4),    MORVEX_FIELD(Label5),
        MORVEX_FIELD(Panel1),    MORVEX_FIELD(Edit1),
        MORVEX_FIELD(UpDown1),   MORVEX_FIELD(Morvex),
    };
    // Ties the hand-written list to the table: a control added to kLayout but not listed here
    // fails at this line.
    ASSERT_EQ(fields.size(), kLayout.size());
    for (const auto& [name, row] : fields) {
        // Fatal, because the next line dereferences the row.
        ASSERT_NE(row, nullptr) << name << " not bound";
        EXPECT_EQ(row->name, name);
    }
}

#undef MORVEX_FIELD

// CheckBoxes turns the separately named fields into an array indexed by kind minus 1. For kind 13
// the test takes element 12 and expects a check box row that ticks kind 13 and is named "c1b13",
// so two swapped entries fail for both kinds.
TEST(CheckBoxes, TheFourteenBoxesInKindOrder) {
    const RowForm form = Bound();
    const auto boxes = CheckBoxes(form);
    for (int kind = 1; kind <= kKindCount; ++kind) {
        const ControlSpec* box = boxes[static_cast<std::size_t>(kind - 1)];
        ASSERT_NE(box, nullptr) << "kind " << kind;
        EXPECT_EQ(box->kind, ControlKind::CheckBox);
        EXPECT_EQ(box->ticksKind, kind);
        EXPECT_EQ(box->name, "c1b" + std::to_string(kind));
    }
}

}  // namespace
}  // namespace morvex::ui
