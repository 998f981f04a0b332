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

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

namespace {

// The most characters of a count text the error box shows; a pasted novel would take the box
// seconds to lay out, and nobody reads past a line or two.
constexpr std::size_t kLongestShownCount = 200;

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The marks that set or end a direction (ALM, LRM, RLM, the embeddings, overrides and isolates).
bool IsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The blocks of the scripts written right to left: Hebrew to Arabic Extended-A, their
// presentation forms, and the historic and Arabic mathematical blocks beyond the first plane.
bool IsRightToLeft(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

// The separators that end a line or a paragraph as a control would.
bool IsSeparator(char32_t c) { return c == 0x2028 || c == 0x2029; }

// The count text as the error box can show it. An ordinary text stands as it was typed, so the
// sentence reads byte for byte as the conversion's own; fonts without the isolate marks draw
// them as boxes, so they are used only where they are needed. A text that could break the line
// or reorder the sentence around it sits in a first-strong isolate, its controls shown as their
// control pictures (NUL as U+2400, DEL as U+2421) and the isolate marks that could close the
// isolate early, the C1 controls and the separators as U+FFFD. Malformed bytes are U+FFFD in
// either case.
std::string ShownCountText(std::string_view text) {
    std::string shown;
    bool isolate = false;
    std::size_t pos = 0;
    std::size_t characters = 0;
    while (pos < text.size()) {
        if (characters == kLongestShownCount) {
            shown += "…";
            break;
        }
        char32_t c = utf8::Next(text, pos).value_or(utf8::kReplacement);
        if (IsControl(c) || IsBidiControl(c) || IsRightToLeft(c) || IsSeparator(c)) {
            isolate = true;
        }
        if (c < 0x20) {
            c += 0x2400;
        } else if (c == 0x7F) {
            c = 0x2421;
        } else if (IsControl(c) || IsSeparator(c) || (c >= 0x2066 && c <= 0x2069)) {
            c = utf8::kReplacement;
        }
        utf8::Append(shown, c);
        ++characters;
    }
    return isolate ? "\u2068" + shown + "\u2069" : shown;
}

}  // namespace

std::string ErrorBoxMessage(const std::exception& error) {
    const auto* conversion = dynamic_cast<const CountTextError*>(&error);
    if (conversion == nullptr) return error.what();
    // The error's own sentence around the text as the box can show it: what() would stop at a
    // NUL.
    return CountErrorSentence(ShownCountText(conversion->CountText()));
}

std::string_view ErrorBoxDescription(const std::exception& error) {
    return dynamic_cast<const CountTextError*>(&error) != nullptr ? kCountErrorDescription
                                                                  : std::string_view();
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

std::string PaperNotOpenedText(std::string_view folder, std::string_view reason) {
    std::string text = "Файл ";
    text += kPaperFileName;
    text += " записан в папку ";
    text += folder;
    text += ", но открыть его не удалось: ";
    text += reason;
    return text;
}

}  // namespace morvex::ui
