// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of the run's side files that hold alike on every system: how a side name is spelt
// and read, which leftover is a dead run's, which of them is put back and which removed, when a
// kept file may go, and which runs the folder lock orders. Plain C++ over names and numbers:
// each system's run_files.cpp looks at its disk, says here what it saw, and does what it is told.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::platform {

// What a side name holds: a file the run is making, or the previous file it keeps.
enum class SideRole { Temporary, Kept };

// How one system spells its side names:
//   <lead><final name>.<pid>-<part>.tmp     a file the run makes
//   <lead><final name>.<pid>-<part>.<kept>  the previous file it keeps
// The pid says which process made the name (in pidBase digits), the part is random, so that
// nobody can plant the name of a run to come; older runs wrote a counter there, which reads as a
// part too, so their leftovers are still known.
struct SideNameGrammar {
    char lead;                    // hides the name, or marks it as a side file
    int pidBase;                  // 10 or 16
    std::string_view keptEnding;  // the ending of a kept file's name
};
// ".kont.html.4242-9f86d081884c7d65.tmp": hidden by its leading dot.
inline constexpr SideNameGrammar kPosixSideNames{'.', 10, "prev"};
// "~kont.html.1a2b-9f86d081.bak": hidden by its attribute, marked by the tilde as office
// programs mark theirs.
inline constexpr SideNameGrammar kWindowsSideNames{'~', 16, "bak"};

// The side name a run of process pid gives its file beside finalName. part: bits from the
// system's random source (getrandom, CryptGenRandom), written in hexadecimal.
std::string SideName(const SideNameGrammar& grammar, std::string_view finalName, std::uint32_t pid,
                     std::uint64_t part, SideRole role);

// What a directory entry is, read by the grammar: a side name of finalName's, made by process
// pid, holding role. pid is 0 for any other name.
struct SideNameOf {
    std::uint32_t pid = 0;
    SideRole role = SideRole::Temporary;
};
SideNameOf ParseSideName(const SideNameGrammar& grammar, std::string_view entry,
                         std::string_view finalName);

// The name a previous file keeps for good where it could not be put back: visible, beside its
// final name, of a form no sweep reads ("otv.prev-1a2b3c4d.html", the part in hexadecimal,
// eight digits), so that the teacher finds it and no later run removes it.
std::string LastingName(std::string_view finalName, std::uint32_t part);

// What the message says of a previous file kept under keptAs, its LastingName (or, where even
// that could not be given, its side name): "прежний файл otv.html сохранён как
// otv.prev-1a2b3c4d.html", and "; файла otv.html сейчас нет" where nameEmpty.
std::string KeptAsText(std::string_view finalName, std::string_view keptAs, bool nameEmpty);

// The process a side name carries, as the system sees it now.
enum class RunProcess {
    Gone,          // no process has the number
    Running,       // a process of the number runs, and may be the run that made the name
    AnotherUsers,  // a process of the number runs, but as another user: never a run of ours,
                   // whose side files are the user's own
};

// Whether a side name that process pid made may be a dead run's leftover, so that the system
// may go on to open it and try its lock (or its sharing): the process is gone or another user's,
// or the number is this process's own (a container's first process started again, Wine's first
// process every time) and the name is none of this process's live runs' (heldHere). The lock is
// what decides at the end: a live run holds its side files locked for as long as they exist, so
// a run of another process namespace or machine, whose number means nothing here, keeps its own.
bool MayBeLeftover(std::uint32_t pid, std::uint32_t selfPid, RunProcess process, bool heldHere);

// One leftover found beside one of a run's final names: which final name, and what it is.
struct Leftover {
    std::string of;  // kStagingFileName or kPaperFileName
    SideNameOf side;
};

// The sweep of the leftovers a run finds beside its two final names, each surely a dead run's
// (MayBeLeftover, then opened and locked). A run killed between its two renames left its new
// answers in place and its paper under its temporary name, and the previous answers under their
// kept name: those go back to otv.html first, so that the pair is one run's again; its answers
// still waiting as well mean nothing was renamed. What is neither put back nor waiting for a
// put-back is removed.
//
//   FolderSweep sweep(leftovers);
//   for (std::size_t at : sweep.HalfPairs()) sweep.PutBack(at, /* renamed back? */ ...);
//   for (std::size_t at = 0; at < leftovers.size(); ++at) if (sweep.MayRemove(at)) ...;
class FolderSweep {
public:
    explicit FolderSweep(std::vector<Leftover> leftovers);

    // The kept answers to put back, as places in the list.
    std::vector<std::size_t> HalfPairs() const;
    // What became of one of them: back at otv.html, or not (its lock was refused, the rename
    // failed), in which case its run's files all stay for a later run to try again.
    void PutBack(std::size_t at, bool done);
    // Whether the leftover at this place may be removed now.
    bool MayRemove(std::size_t at) const;

private:
    std::vector<Leftover> leftovers_;
    std::vector<bool> gone_;           // put back: its name is no more
    std::vector<std::uint32_t> wait_;  // runs whose put-back failed
};

// What a final name holds when the run is done with it, as the system sees it.
enum class AtFinalName {
    KeptFile,   // the previous file the run kept (the same file, or its content where copied)
    RunsFile,   // the file this run put there
    OtherFile,  // a file somebody else has put there since
    Nothing,    // no file at all (a file system that moves an open file aside, then fails)
    Unknown,    // the system could not say
};

// What becomes of a kept previous file.
enum class KeptFileStep {
    Drop,         // its final name holds what it should: the side name goes
    PutBack,      // it goes back to its final name, replacing only this run's own file there
    KeepLasting,  // it stays, under its LastingName, and the message names it
};

// runKeepsItsFile: the run has put its whole pair in place and keeps it; whatever stands at the
// name after that is somebody's later doing. Otherwise the previous file goes back wherever the
// name holds this run's file or nothing, and is never dropped where the system cannot say what
// the name holds: that could leave the previous file nowhere. Where a put-back fails, the file
// is kept lasting.
KeptFileStep KeptFileAfterRun(AtFinalName at, bool runKeepsItsFile);

// A folder as its file system identifies it, however it is named: device and inode on POSIX,
// volume serial and file index on Windows.
struct FolderId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FolderId&) const = default;
};

// The lock that orders runs lives where only the user can open it, and its name is the folder's
// identity: "morvex-run-folder-<volume>-<index>" in hexadecimal. It orders the runs of one user
// whose pairs touch that folder, whichever window or process they are; nothing another user
// holds can delay them.
std::string LockName(FolderId folder);

// The folders a run's pair lies in, each once, in the one order every run takes their locks in,
// so that two runs never each wait for the other.
std::vector<FolderId> LockOrder(std::vector<FolderId> folders);

}  // namespace morvex::platform
