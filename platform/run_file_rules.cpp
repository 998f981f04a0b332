// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_file_rules.h"

#include <algorithm>

#include "generation/generation_run.h"

namespace morvex::platform {

namespace {

std::string Digits(std::uint64_t n, int base, int least = 1) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[n % static_cast<unsigned>(base)]);
        n /= static_cast<unsigned>(base);
    } while (n != 0);
    if (static_cast<int>(digits.size()) < least) {
        digits.insert(0, static_cast<std::size_t>(least) - digits.size(), '0');
    }
    return digits;
}

// Reads a number of at most mostDigits digits of base from the front of text; false where there
// is none, or more digits than that.
bool ReadNumber(std::string_view& text, int base, std::size_t mostDigits, std::uint64_t& value) {
    std::size_t digits = 0;
    value = 0;
    for (; digits < text.size(); ++digits) {
        const char c = text[digits];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0 || digit >= base) break;
        if (digits == mostDigits) return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    text.remove_prefix(digits);
    return digits > 0;
}

}  // namespace

std::string SideName(const SideNameGrammar& grammar, std::string_view finalName, std::uint32_t pid,
                     std::uint64_t part, SideRole role) {
    std::string name(1, grammar.lead);
    name += finalName;
    name += '.';
    name += Digits(pid, grammar.pidBase);
    name += '-';
    name += Digits(part, 16);
    name += '.';
    name += role == SideRole::Kept ? grammar.keptEnding : std::string_view("tmp");
    return name;
}

SideNameOf ParseSideName(const SideNameGrammar& grammar, std::string_view entry,
                         std::string_view finalName) {
    if (!entry.starts_with(grammar.lead)) return {};
    entry.remove_prefix(1);
    if (!entry.starts_with(finalName) || entry.size() <= finalName.size() ||
        entry[finalName.size()] != '.') {
        return {};
    }
    entry.remove_prefix(finalName.size() + 1);
    // A pid is a positive int on POSIX, a 32-bit number on Windows.
    const std::size_t pidDigits = grammar.pidBase == 16 ? 8 : 10;
    const std::uint64_t mostPid = grammar.pidBase == 16 ? 0xffffffffu : 0x7fffffffu;
    std::uint64_t pid = 0;
    std::uint64_t part = 0;
    if (!ReadNumber(entry, grammar.pidBase, pidDigits, pid) || pid == 0 || pid > mostPid ||
        !entry.starts_with('-')) {
        return {};
    }
    entry.remove_prefix(1);
    if (!ReadNumber(entry, 16, 16, part) || !entry.starts_with('.')) return {};
    entry.remove_prefix(1);
    const auto id = static_cast<std::uint32_t>(pid);
    if (entry == "tmp") return {id, SideRole::Temporary};
    if (entry == grammar.keptEnding) return {id, SideRole::Kept};
    return {};
}

std::string LastingName(std::string_view finalName, std::uint32_t part) {
    const std::size_t dot = finalName.rfind('.');
    const std::string_view stem =
        dot == std::string_view::npos || dot == 0 ? finalName : finalName.substr(0, dot);
    const std::string_view extension =
        stem.size() == finalName.size() ? std::string_view() : finalName.substr(dot);
    std::string name(stem);
    name += ".prev-";
    name += Digits(part, 16, 8);
    name += extension;
    return name;
}

std::string KeptAsText(std::string_view finalName, std::string_view keptAs, bool nameEmpty) {
    std::string text = "прежний файл ";
    text += finalName;
    text += " сохранён как ";
    text += keptAs;
    if (nameEmpty) {
        text += "; файла ";
        text += finalName;
        text += " сейчас нет";
    }
    return text;
}

bool MayBeLeftover(std::uint32_t pid, std::uint32_t selfPid, RunProcess process, bool heldHere) {
    if (pid == 0 || heldHere) return false;
    return pid == selfPid || process != RunProcess::Running;
}

FolderSweep::FolderSweep(std::vector<Leftover> leftovers)
    : leftovers_(std::move(leftovers)), gone_(leftovers_.size(), false) {}

std::vector<std::size_t> FolderSweep::HalfPairs() const {
    const auto has = [this](std::string_view of, std::uint32_t pid, SideRole role) {
        return std::any_of(leftovers_.begin(), leftovers_.end(), [&](const Leftover& leftover) {
            return leftover.of == of && leftover.side.pid == pid && leftover.side.role == role;
        });
    };
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at < leftovers_.size(); ++at) {
        const Leftover& kept = leftovers_[at];
        if (kept.of == kStagingFileName && kept.side.role == SideRole::Kept &&
            has(kPaperFileName, kept.side.pid, SideRole::Temporary) &&
            !has(kStagingFileName, kept.side.pid, SideRole::Temporary)) {
            found.push_back(at);
        }
    }
    return found;
}

void FolderSweep::PutBack(std::size_t at, bool done) {
    if (done) {
        gone_[at] = true;
    } else {
        wait_.push_back(leftovers_[at].side.pid);
    }
}

bool FolderSweep::MayRemove(std::size_t at) const {
    return !gone_[at] &&
           std::find(wait_.begin(), wait_.end(), leftovers_[at].side.pid) == wait_.end();
}

KeptFileStep KeptFileAfterRun(AtFinalName at, bool runKeepsItsFile) {
    if (runKeepsItsFile) return KeptFileStep::Drop;
    switch (at) {
        case AtFinalName::KeptFile:
        case AtFinalName::OtherFile:
            return KeptFileStep::Drop;
        case AtFinalName::RunsFile:
        case AtFinalName::Nothing:
            return KeptFileStep::PutBack;
        case AtFinalName::Unknown:
            break;
    }
    return KeptFileStep::KeepLasting;
}

std::string LockName(FolderId folder) {
    return "morvex-run-folder-" + Digits(folder.volume, 16) + "-" + Digits(folder.index, 16);
}

std::vector<FolderId> LockOrder(std::vector<FolderId> folders) {
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

}  // namespace morvex::platform
