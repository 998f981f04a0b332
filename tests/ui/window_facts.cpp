// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the window's facts that the scripts driving the built program need, from the layout
// table, so that no script holds the window as numbers of its own:
//
//   window_facts FILE
//
// The build runs it into window_facts.sh at the top of its folder. One KEY=VALUE a line: bash
// sources the file, Python reads each line up to its first "=" and takes the quotes off. Values
// are whole numbers or names joined by single spaces; a list is double-quoted.
//
//   window_client_width, window_client_height   the client area at 96 dots per inch
//   window_kind_count                            the kinds, one check box each (c1b1 to c1bN)
//   window_count_start, _min, _max               the count box's start and the spinner's range
//   window_tab_order                             the Tab order, by control name
//   window_sampled_kinds                         the kinds whose box has a sample line below it
//   window_NAME_left, _top, _width, _height      each control's rectangle in the client area
//   window_NAME_x, window_NAME_y                 and its middle, where a script clicks
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "generation/kind_selection.h"
#include "ui/layout.h"
#include "ui/window_rules.h"

namespace {

using morvex::ui::ControlSpec;

// A name goes into a shell variable's name: letters, digits and underscores only.
bool IsShellWord(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::string Facts() {
    using namespace morvex::ui;
    std::string text =
        "# The window's facts for the scripts, written by the build from ui/layout.h\n"
        "# (tests/ui/window_facts.cpp). Made anew by each build: edit the table, not this.\n";
    const auto line = [&](std::string_view key, const std::string& value) {
        text += "window_";
        text += key;
        text += '=';
        text += value;
        text += '\n';
    };
    line("client_width", std::to_string(kClientSize.width));
    line("client_height", std::to_string(kClientSize.height));
    line("kind_count", std::to_string(morvex::kKindCount));
    line("count_start", std::to_string(kSpinnerStart));
    line("count_min", std::to_string(kSpinnerMin));
    line("count_max", std::to_string(kSpinnerMax));
    std::string order;
    for (std::string_view name : kTabOrder) {
        if (!order.empty()) order += ' ';
        order += name;
    }
    line("tab_order", '"' + order + '"');
    std::string sampled;
    for (int kind = 1; kind <= morvex::kKindCount; ++kind) {
        if (SampleOf(CheckBoxOfKind(kind)->name) == nullptr) continue;
        if (!sampled.empty()) sampled += ' ';
        sampled += std::to_string(kind);
    }
    line("sampled_kinds", '"' + sampled + '"');
    for (const ControlSpec& control : kLayout) {
        const Rect rect = ClientRect(control);
        const std::string name(control.name);
        line(name + "_left", std::to_string(rect.left));
        line(name + "_top", std::to_string(rect.top));
        line(name + "_width", std::to_string(rect.width));
        line(name + "_height", std::to_string(rect.height));
        line(name + "_x", std::to_string(rect.left + rect.width / 2));
        line(name + "_y", std::to_string(rect.top + rect.height / 2));
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: window_facts FILE\n";
        return 2;
    }
    for (const ControlSpec& control : morvex::ui::kLayout) {
        if (!IsShellWord(control.name)) {
            std::cerr << "window_facts: the control name '" << control.name
                      << "' cannot name a shell variable\n";
            return 1;
        }
    }
    // Binary, so that a Windows build's copy, written under Wine, has no CR for bash to trip on.
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << Facts();
    file.close();
    if (!file) {
        std::cerr << "window_facts: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
