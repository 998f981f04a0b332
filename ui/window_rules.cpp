// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "generation/count_text.h"
#include "generation/decimal_text.h"
#include "generation/generation_run.h"
#include "generation/kind_selection.h"
#include "generation/utf8.h"
#include "ui/layout.h"

namespace morvex::ui {

KindSelection SelectionFromTicks(const std::function<bool(int kind)>& isTicked) {
    KindSelection selection{};
    for (int kind = 1; kind <= kKindCount; ++kind) {
        selection[static_cast<std::size_t>(kind - 1)] = isTicked(kind);
    }
    return selection;
}

std::string CounterText(const KindSelection& selection) {
    return FormatWhole(TickedKindCount(selection));
}

namespace {

// The box's text as a whole number: an optional sign, then decimal digits only. Magnitudes
// beyond any spinner range saturate, which keeps them outside it without overflow.
std::optional<std::int64_t> ReadWhole(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min<std::int64_t>(value * 10 + (c - '0'), INT32_MAX);
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<int> SpinnerStep(std::string_view editText, int lastPosition,
                               SpinDirection direction) {
    const std::int64_t from = ReadWhole(editText).value_or(lastPosition);
    const int step = static_cast<int>(direction);
    std::int64_t to = from + step;
    if (from > kSpinnerMax) {
        to = step < 0 ? kSpinnerMax : from;
    } else if (from < kSpinnerMin) {
        to = step > 0 ? kSpinnerMin : from;
    } else {
        to = std::clamp<std::int64_t>(to, kSpinnerMin, kSpinnerMax);
    }
    if (to == from) return std::nullopt;
    return static_cast<int>(to);
}

std::optional<double> CountBoxValue(std::string_view editText) {
    if (!ReadWhole(editText)) return std::nullopt;
    // Digits alone, so the C locale's reading is the number's; "-0" is 0.
    return std::strtod(std::string(editText).c_str(), nullptr) + 0.0;
}

namespace {

// The lower-case form of Latin (ASCII and Latin-1) and Cyrillic capitals; others unchanged.
char32_t ToLower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

}  // namespace

std::string ApplicationTitle(std::string_view executablePath) {
    const std::size_t slash = executablePath.find_last_of("/\\");
    std::string_view name =
        slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));

    std::string title;
    std::size_t pos = 0;
    bool first = true;
    while (pos < name.size()) {
        const std::size_t start = pos;
        const auto c = utf8::Next(name, pos);
        // A malformed byte is copied as it stands rather than guessed at.
        if (first || !c) {
            title += name.substr(start, pos - start);
        } else {
            utf8::Append(title, ToLower(*c));
        }
        first = false;
    }
    return title;
}

std::string CounterAccessibleName(std::string_view counterText) {
    // The caption ends in the space that parts it from the number on the screen.
    std::string name(FindControl("Label4")->text);
    name += counterText;
    return name;
}

const ControlSpec* SampleOf(std::string_view boxName) {
    for (std::size_t row = 0; row + 1 < kLayout.size(); ++row) {
        const ControlSpec& box = kLayout[row];
        const ControlSpec& next = kLayout[row + 1];
        if (box.name == boxName && box.kind == ControlKind::CheckBox &&
            next.kind == ControlKind::Label && next.parent == box.parent) {
            return &next;
        }
    }
    return nullptr;
}

}  // namespace morvex::ui
