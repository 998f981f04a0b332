// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window as data. Both front-ends build Form1 from this one table, so the Linux and the
// Windows window cannot drift apart. Every position is the control's (left, top) in pixels in its
// parent's client area, every size width x height, all at 96 dots per inch where the window font's
// text is 13 pixels high. The Windows window scales the lot by its own font's text height against
// 13; the Qt window places them as they stand, in Qt's device-independent pixels, with its font
// fixed at 11 pixels, and leaves a display's scale to Qt.

#include <array>
#include <cstddef>
#include <string_view>

#include "generation/kind_selection.h"

namespace morvex::ui {

enum class ControlKind {
    Memo,            // read-only, word wrap, vertical scroll bar; text is kMemoLines
    TabbedNotebook,  // one page; text is the caption of its one tab
    Panel,           // raised one-pixel bevel, no caption
    GroupBox,        // caption inside the box, above its first row
    CheckBox,        // two states, unticked at start, click handler c1b1Click
    Label,           // sizes itself to its text, growing to the right of a fixed left edge
    Edit,            // free text, no length limit
    UpDown,          // vertical arrows joined to the right edge of kSpinnerBuddy
    Button,          // click handler MorvexClick
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Offset {
    int dx = 0;
    int dy = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

struct ControlSpec {
    std::string_view name;
    ControlKind kind;
    // The parent control's name; empty for the window itself. A child of the notebook lies on
    // its page, so its rectangle is relative to the page area (see kNotebookPageOffset).
    std::string_view parent;
    // For a label this is the size of its text at start; the label resizes to its text.
    Rect rect;
    // UTF-8. Empty for controls without a caption (and for the memo, whose text is kMemoLines).
    std::string_view text;
    bool bold = false;
    // The task kind (1 to 14) a check box ticks; 0 for every other control.
    int ticksKind = 0;
};

inline constexpr std::string_view kWindowName = "Form1";
inline constexpr std::string_view kWindowTitle = "Morvex v0.03 (Генератор контрольных)";
inline constexpr Size kClientSize{442, 457};

// The classic UI font's text height the layout was drawn for, the base of the Windows window's
// scaling.
inline constexpr int kLayoutTextHeight = 13;

// Where a notebook's page area begins below its tab row, from the notebook's top-left corner,
// as the Windows tab control places it. Another toolkit's tab row may differ in height.
inline constexpr Offset kNotebookPageOffset{4, 24};

inline constexpr std::array<std::string_view, 3> kMemoLines = {
    "1. Галочками отметьте типы заданий",
    "2. Поставьте количество вариантов",
    "3. Нажмине кнопку \"Результат\"",
};

// The spinner: bound to the count box, range 0 to 100, step 1, no wrap.
inline constexpr std::string_view kSpinnerBuddy = "Edit1";
inline constexpr int kSpinnerMin = 0;
inline constexpr int kSpinnerMax = 100;
inline constexpr int kSpinnerStart = 20;

inline constexpr std::size_t kControlCount = 26;

// All 26 controls in nesting order: a parent always comes before its children, and the fourteen
// check boxes come in catalogue order, c1bN ticking kind N.
// clang-format off
inline constexpr std::array<ControlSpec, kControlCount> kLayout = {{
    {"Memo1", ControlKind::Memo, "", {8, 8, 425, 49}, ""},
    {"TabbedNotebook1", ControlKind::TabbedNotebook, "", {8, 64, 425, 345}, "6 класс"},
    {"GroupBox1", ControlKind::GroupBox, "TabbedNotebook1", {8, 8, 201, 305}, "Сложение отрицательнх чисел"},
    {"c1b1", ControlKind::CheckBox, "GroupBox1", {8, 24, 97, 17}, "-6 + (-75)", true, 1},
    {"c1b2", ControlKind::CheckBox, "GroupBox1", {8, 40, 97, 17}, "-48 + (-25)", true, 2},
    {"c1b3", ControlKind::CheckBox, "GroupBox1", {8, 56, 97, 17}, "-75 + (-453)", true, 3},
    {"c1b4", ControlKind::CheckBox, "GroupBox1", {8, 72, 105, 17}, "-345 + (-678)", true, 4},
    {"c1b5", ControlKind::CheckBox, "GroupBox1", {8, 96, 97, 17}, "-5,6 + (-4,6)", true, 5},
    {"c1b6", ControlKind::CheckBox, "GroupBox1", {8, 112, 97, 17}, "-39 + (-9,3)", true, 6},
    {"c1b7", ControlKind::CheckBox, "GroupBox1", {8, 128, 121, 17}, "-25,6 + (-3,45)", true, 7},
    {"c1b8", ControlKind::CheckBox, "GroupBox1", {8, 144, 145, 17}, "-544,46 + (-45,03)", true, 8},
    {"c1b9", ControlKind::CheckBox, "GroupBox1", {8, 168, 161, 17}, "-56 + (-345) + (-96)", true, 9},
    {"c1b10", ControlKind::CheckBox, "GroupBox1", {8, 184, 153, 17}, "-5,8 + (-4,5) + (-8,02)", true, 10},
    {"c1b11", ControlKind::CheckBox, "GroupBox1", {8, 200, 169, 17}, "-45,76 + (-589) + (-7,65)", true, 11},
    {"c1b12", ControlKind::CheckBox, "GroupBox1", {8, 216, 161, 17}, "-67 + (-32) + (-52) + (-72)", true, 12},
    {"c1b13", ControlKind::CheckBox, "GroupBox1", {8, 232, 177, 17}, "Найти значение x + y + z", true, 13},
    {"Label2", ControlKind::Label, "GroupBox1", {24, 248, 108, 13}, "x = 8,3  y = 5,8  z = 7,9"},
    {"c1b14", ControlKind::CheckBox, "GroupBox1", {8, 264, 161, 17}, "Упростите выражение:", true, 14},
    {"Label3", ControlKind::Label, "GroupBox1", {24, 280, 78, 13}, "-385 + n + (-439)"},
    {"Panel1", ControlKind::Panel, "", {8, 416, 425, 33}, ""},
    {"Label1", ControlKind::Label, "Panel1", {8, 8, 92, 13}, "Всего вариантов: "},
    {"Edit1", ControlKind::Edit, "Panel1", {104, 8, 33, 21}, "20"},
    {"UpDown1", ControlKind::UpDown, "Panel1", {137, 8, 16, 21}, ""},
    {"Label4", ControlKind::Label, "Panel1", {176, 8, 140, 13}, "Всего заданий в варианте: "},
    {"Label5", ControlKind::Label, "Panel1", {320, 8, 8, 13}, "0", true},
    {"Morvex", ControlKind::Button, "Panel1", {336, 8, 75, 17}, "Результат"},
}};
// clang-format on

// The row of the named control, or nullptr when the window has none of that name.
constexpr const ControlSpec* FindControl(std::string_view name) {
    for (const ControlSpec& control : kLayout) {
        if (control.name == name) return &control;
    }
    return nullptr;
}

// Whether text is the number written in decimal digits, without sign or leading zeros.
constexpr bool WritesNumber(std::string_view text, int number) {
    if (number < 0 || text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    for (std::size_t end = text.size(); end > 0; --end, number /= 10) {
        if (text[end - 1] != static_cast<char>('0' + number % 10)) return false;
        if (end > 1 && number < 10) return false;
    }
    return number == 0;
}

// The count box's row holds the spinner's start as its text, the one number written twice: a
// change of kSpinnerStart must change the row too.
static_assert(WritesNumber(FindControl(kSpinnerBuddy)->text, kSpinnerStart),
              "the count box's text in the table must be kSpinnerStart");

// The check box that ticks the given kind (1 to 14), or nullptr outside that range.
constexpr const ControlSpec* CheckBoxOfKind(int kind) {
    for (const ControlSpec& control : kLayout) {
        if (control.kind == ControlKind::CheckBox && control.ticksKind == kind) return &control;
    }
    return nullptr;
}

// One box for each of the core's kinds and none for a kind it does not have, so that a core
// with a kind more (or fewer) than the table builds no program, where it would fail at start.
constexpr bool OneBoxPerKind() {
    int boxes = 0;
    for (const ControlSpec& control : kLayout) {
        if (control.kind != ControlKind::CheckBox) continue;
        if (control.ticksKind < 1 || control.ticksKind > kKindCount) return false;
        ++boxes;
    }
    // Each kind once, counted without pointers, which a sanitizer's build cannot compare at
    // compile time.
    for (int kind = 1; kind <= kKindCount; ++kind) {
        int ticking = 0;
        for (const ControlSpec& control : kLayout) {
            if (control.kind == ControlKind::CheckBox && control.ticksKind == kind) ++ticking;
        }
        if (ticking != 1) return false;
    }
    return boxes == kKindCount;
}
static_assert(OneBoxPerKind(), "the table must hold one check box for each of the core's kinds");

// The keyboard's way through the window, Tab forward and Shift+Tab back: the kinds in catalogue
// order, then the count, then the button that makes the paper, and only then what is there to
// read. The spinner's arrows and the labels take no focus. Focus starts on the first of these.
// clang-format off
inline constexpr std::array<std::string_view, 18> kTabOrder = {
    "c1b1", "c1b2", "c1b3", "c1b4", "c1b5", "c1b6", "c1b7",
    "c1b8", "c1b9", "c1b10", "c1b11", "c1b12", "c1b13", "c1b14",
    "Edit1",
    "Morvex",
    "Memo1", "TabbedNotebook1",
};
// clang-format on

// A control's rectangle in the window's client area: its own offset plus every parent's, and
// the page offset for each notebook on the way.
constexpr Rect ClientRect(const ControlSpec& control, Offset pageOffset = kNotebookPageOffset) {
    Rect rect = control.rect;
    for (const ControlSpec* parent = FindControl(control.parent); parent != nullptr;
         parent = FindControl(parent->parent)) {
        rect.left += parent->rect.left;
        rect.top += parent->rect.top;
        if (parent->kind == ControlKind::TabbedNotebook) {
            rect.left += pageOffset.dx;
            rect.top += pageOffset.dy;
        }
    }
    return rect;
}

}  // namespace morvex::ui
