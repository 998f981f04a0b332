#include "ui/window_rules.h"

#include <algorithm>
#include <cstdint>

#include "generation/decimal_text.h"
#include "generation/generation_run.h"
#include "ui/layout.h"

namespace morvex::ui {

KindSelection SelectionFromTicks(const std::function<bool(int kind)>& isTicked) {
    KindSelection selection{};
    for (int kind = 1; kind <= kKindCount; ++kind) {
        selection[static_cast<std::size_t>(kind - 1)] = isTicked(kind);
    }
    return selection;
}

int TickCount(const KindSelection& selection) {
    return static_cast<int>(std::count(selection.begin(), selection.end(), true));
}

std::string CounterText(const KindSelection& selection) {
    return FormatWhole(TickCount(selection));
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

namespace {

// Appends one code point to out as UTF-8.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the UTF-8 sequence led by the given byte; a stray byte counts as one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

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
        const std::size_t length =
            std::min(SequenceLength(static_cast<unsigned char>(name[pos])), name.size() - pos);
        const std::string_view sequence = name.substr(pos, length);
        pos += length;
        char32_t c = 0;
        bool wellFormed = true;
        if (length == 1) {
            c = static_cast<unsigned char>(sequence[0]);
            wellFormed = c < 0x80;
        } else {
            c = static_cast<unsigned char>(sequence[0]) & (0x7F >> length);
            for (std::size_t i = 1; i < length; ++i) {
                const auto byte = static_cast<unsigned char>(sequence[i]);
                wellFormed = wellFormed && (byte & 0xC0) == 0x80;
                c = (c << 6) | (byte & 0x3F);
            }
        }
        // A malformed sequence is copied as it stands rather than guessed at.
        if (first || !wellFormed) {
            title += sequence;
        } else {
            AppendUtf8(title, ToLower(c));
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

std::string ErrorBoxMessage(const std::exception& error) { return error.what(); }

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
