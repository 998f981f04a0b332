// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/error_report.h"

#include <new>

#include "generation/count_text.h"
#include "generation/generation_run.h"
#include "generation/utf8.h"

namespace morvex::ui {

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
    if (conversion == nullptr) {
        if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
            return std::string(kOutOfMemoryText);
        }
        return error.what();
    }
    // The error's own sentence around the text as the box can show it: what() would stop at a
    // NUL.
    return CountErrorSentence(ShownCountText(conversion->CountText()));
}

std::string_view ErrorBoxDescription(const std::exception& error) {
    return dynamic_cast<const CountTextError*>(&error) != nullptr ? kCountErrorDescription
                                                                  : std::string_view();
}

ErrorReport ReportOf(const std::exception& error) {
    return {ErrorBoxText(ErrorBoxMessage(error)), std::string(ErrorBoxDescription(error))};
}

ErrorReport ReportOf(std::string_view message) { return {ErrorBoxText(message), {}}; }

std::string PaperNotOpenedText(std::string_view folder, std::string_view reason) {
    std::string text = "Файл ";
    text += kPaperFileName;
    text += " записан в папку ";
    text += folder;
    text += ", но открыть его не удалось: ";
    text += reason;
    return text;
}

std::optional<ErrorReport> RunGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        return ReportOf(error);
    } catch (...) {
        return ReportOf(kUnknownErrorText);
    }
    return std::nullopt;
}

}  // namespace morvex::ui
