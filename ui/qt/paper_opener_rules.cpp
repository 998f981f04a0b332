// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/paper_opener_rules.h"

namespace morvex::ui {

// Turns a paper's path into the file URL given to xdg-open, and exit statuses into the reason
// shown when opening fails. The path is first made absolute, then encoded byte by byte without
// decoding. An absolute paper ignores currentFolder, which may then be empty. Status 4 alone does
// not settle the reason: the answer from xdg-mime does, through ReasonAfterAsking. No function
// here keeps state between calls.
std::string PaperLocation(std::string_view currentFolder, std::string_view paper) {
    if (paper.starts_with('/')) return std::string(paper);
    std::string location(currentFolder);
    if (!location.ends_with('/')) location += '/';
    location += paper;
    return location;
}

namespace {

// Plain range comparisons keep the result independent of the locale, which isalnum would not.
bool KeptAsIs(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
           byte == '~' || byte == '/';
}

}  // namespace

std::string FileUrl(std::string_view absolutePath) {
    static constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string url = "file://";
    // Room for the worst case, where each byte becomes three characters.
    url.reserve(url.size() + absolutePath.size() * 3);
    for (const char c : absolutePath) {
        // Where char is signed, a byte from 0x80 up would be negative and its shift would index
        // outside kHexDigits. Byte 0xCF gives 12 and 15, so "%CF".
        const auto byte = static_cast<unsigned char>(c);
        if (KeptAsIs(byte)) {
            url += c;
        } else {
            url += '%';
            url += kHexDigits[byte >> 4];
            url += kHexDigits[byte & 0x0F];
        }
    }
    return url;
}

std::string_view OpenerMissingReason() {
    return "не удалось запустить программу xdg-open из пакета xdg-utils";
}

std::string OpenerShortOfDescriptorsReason(std::string_view systemReason) {
    std::string reason = "не хватает дескрипторов файлов, чтобы запустить программу xdg-open: ";
    reason += systemReason;
    return reason;
}

std::string OpenerNotStartedReason(std::string_view program) {
    std::string reason = "не удалось запустить программу ";
    reason += program;
    return reason;
}

namespace {

constexpr std::string_view kNoWebPageProgram = "не найдена программа для открытия веб-страниц";
constexpr std::string_view kWebPageProgramFailed =
    "программа для открытия веб-страниц сообщила об ошибке";

}  // namespace

std::optional<std::string_view> OpenerFailureReason(int exitCode) {
    switch (exitCode) {
        case 1:
            return "программа xdg-open не приняла запрос";
        case 2:
            return "программа xdg-open не нашла этот файл";
        case 3:
            return kNoWebPageProgram;
        case 4:
            return kWebPageProgramFailed;
        default:
            return std::nullopt;
    }
}

bool AsksForWebPageProgram(int exitCode) { return exitCode == 4; }

std::string_view ReasonAfterAsking(std::optional<int> exitCode, std::string_view answer) {
    // Whitespace alone names no program, so a lone newline with status 0 gives kNoWebPageProgram.
    const bool named = answer.find_first_not_of(" \t\r\n") != std::string_view::npos;
    const bool none = exitCode && (*exitCode == 0 || *exitCode == 4) && !named;
    return none ? kNoWebPageProgram : kWebPageProgramFailed;
}

}  // namespace morvex::ui
