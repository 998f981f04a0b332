// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one walk from the layout table to a front-end's window class. A window class has one
// public field per control, named as its row (Memo1, c1b1 ... Morvex); the front-end makes the
// controls from the table and binds the fields here, so neither front-end keeps a list of its
// own and both find the check boxes by the table's kind column.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "generation/kind_selection.h"
#include "ui/layout.h"

namespace morvex::ui {

// One field of a window class and the name of the row it is bound to.
template <typename Form, typename Control>
struct FormField {
    constexpr FormField(std::string_view rowName, Control Form::* field)
        : name(rowName), member(field) {}
    using ControlType = Control;
    std::string_view name;
    Control Form::* member;
};

// Every field of a window class, in the layout table's order.
template <typename Form>
constexpr auto FormFields() {
    // clang-format off
    return std::tuple{
        FormField{"Memo1", &Form::Memo1},
        FormField{"TabbedNotebook1", &Form::TabbedNotebook1},
        FormField{"GroupBox1", &Form::GroupBox1},
        FormField{"c1b1", &Form::c1b1},
        FormField{"c1b2", &Form::c1b2},
        FormField{"c1b3", &Form::c1b3},
        FormField{"c1b4", &Form::c1b4},
        FormField{"c1b5", &Form::c1b5},
        FormField{"c1b6", &Form::c1b6},
        FormField{"c1b7", &Form::c1b7},
        FormField{"c1b8", &Form::c1b8},
        FormField{"c1b9", &Form::c1b9},
        FormField{"c1b10", &Form::c1b10},
        FormField{"c1b11", &Form::c1b11},
        FormField{"c1b12", &Form::c1b12},
        FormField{"c1b13", &Form::c1b13},
        FormField{"Label2", &Form::Label2},
        FormField{"c1b14", &Form::c1b14},
        FormField{"Label3", &Form::Label3},
        FormField{"Panel1", &Form::Panel1},
        FormField{"Label1", &Form::Label1},
        FormField{"Edit1", &Form::Edit1},
        FormField{"UpDown1", &Form::UpDown1},
        FormField{"Label4", &Form::Label4},
        FormField{"Label5", &Form::Label5},
        FormField{"Morvex", &Form::Morvex},
    };
    // clang-format on
}

// True when the fields stand one to a row, in the rows' order and under the rows' names.
template <typename Form>
constexpr bool FieldsFollowTheLayout() {
    return std::apply(
        [](const auto&... field) {
            if (sizeof...(field) != kLayout.size()) return false;
            std::size_t row = 0;
            return ((field.name == kLayout[row++].name) && ...);
        },
        FormFields<Form>());
}

// Binds every field of form: lookup(field, row) is called once per layout row, in the table's
// order, with a reference to that row's field, and assigns it.
template <typename Form, typename Lookup>
void BindFields(Form& form, Lookup lookup) {
    static_assert(FieldsFollowTheLayout<Form>(), "a field is missing or out of the table's order");
    std::apply(
        [&](const auto&... field) {
            std::size_t row = 0;
            (lookup(form.*field.member, kLayout[row++]), ...);
        },
        FormFields<Form>());
}

namespace detail {

constexpr std::size_t RowOf(std::string_view name) {
    std::size_t row = 0;
    while (row < kLayout.size() && kLayout[row].name != name) ++row;
    return row;
}

}  // namespace detail

// The fourteen check boxes of form in catalogue order, kind 1 first, each taken from the row
// whose kind column names that kind.
template <typename Form>
auto CheckBoxes(const Form& form) {
    static_assert(FieldsFollowTheLayout<Form>(), "a field is missing or out of the table's order");
    using Fields = decltype(FormFields<Form>());
    constexpr std::size_t firstBox = detail::RowOf(CheckBoxOfKind(1)->name);
    using Box = typename std::tuple_element_t<firstBox, Fields>::ControlType;
    std::array<Box, kKindCount> boxes{};
    // A plain walk over the fields with the row counted alongside, as BindFields does: fields
    // of another type than the boxes' are passed over at compile time (on Windows every
    // control is an HWND, so the row's kind decides at run time).
    std::apply(
        [&](const auto&... field) {
            std::size_t row = 0;
            const auto take = [&](const auto& each) {
                const ControlSpec& control = kLayout[row++];
                using Control = typename std::remove_cvref_t<decltype(each)>::ControlType;
                if constexpr (std::is_same_v<Control, Box>) {
                    if (control.kind == ControlKind::CheckBox) {
                        boxes[static_cast<std::size_t>(control.ticksKind - 1)] = form.*each.member;
                    }
                }
            };
            (take(field), ...);
        },
        FormFields<Form>());
    return boxes;
}

}  // namespace morvex::ui
