// SPDX-License-Identifier: GPL-3.0-or-later
// The run-file rules both systems share, tested once and built into both systems' suites: the
// side names each system writes read back as what they are and nothing else reads as one, a
// dead run's half pair is put back and its partner kept where that fails, a kept file goes only
// once its name holds what it should, and every run locks its folders in one order.

#include "platform/run_file_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvex::platform {
namespace {

TEST(RunFileRulesTest, EachSystemReadsBackItsOwnSideNamesOnly) {
    struct Written {
        const SideNameGrammar& grammar;
        std::uint32_t pid;
        std::uint64_t part;
        SideRole role;
        const char* name;
    };
    const Written written[] = {
        {kPosixSideNames, 4242, 0x9f86d081884c7d65u, SideRole::Temporary,
         ".kont.html.4242-9f86d081884c7d65.tmp"},
        {kPosixSideNames, 0x7fffffff, 0, SideRole::Kept, ".kont.html.2147483647-0.prev"},
        {kWindowsSideNames, 0x1a2b, 0x9f86d081u, SideRole::Temporary,
         "~kont.html.1a2b-9f86d081.tmp"},
        {kWindowsSideNames, 0xffffffffu, 1, SideRole::Kept, "~kont.html.ffffffff-1.bak"},
    };
    for (const Written& w : written) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(SideName(w.grammar, "kont.html", w.pid, w.part, w.role), w.name);
        const SideNameOf read = ParseSideName(w.grammar, w.name, "kont.html");
        EXPECT_EQ(read.pid, w.pid);
        EXPECT_EQ(read.role, w.role);
        // Another final name's, or the other system's grammar, never takes it for its own.
        EXPECT_EQ(ParseSideName(w.grammar, w.name, "kont.htm").pid, 0u);
        EXPECT_EQ(ParseSideName(w.grammar, w.name, "otv.html").pid, 0u);
        const SideNameGrammar& other =
            &w.grammar == &kPosixSideNames ? kWindowsSideNames : kPosixSideNames;
        EXPECT_EQ(ParseSideName(other, w.name, "kont.html").pid, 0u);
    }
    // The counters of older runs still read as a part, so their leftovers are still swept.
    EXPECT_EQ(ParseSideName(kPosixSideNames, ".otv.html.17-18.prev", "otv.html").pid, 17u);
    EXPECT_EQ(ParseSideName(kWindowsSideNames, "~otv.html.a-b.tmp", "otv.html").pid, 10u);

    const char* const notSideNames[] = {
        "kont.html.12-0.tmp",           "..kont.html.12-0.tmp",
        ".kont.html.12-0.tmp.x",        ".kont.html.12.tmp",
        ".kont.html.12-.tmp",           ".kont.html.-0.tmp",
        ".kont.html.0-0.tmp",           ".kont.html.12-0.old",
        ".kont.html.12-0.bak",          ".kont.htmlx.12-0.tmp",
        ".kont.html.x12-0.tmp",         ".kont.html.2147483648-0.tmp",
        ".kont.html.99999999999-0.tmp", ".kont.html.12-0123456789abcdef0.tmp",
        ".kont.html.12-A.tmp",          ".kont.prev-1a2b3c4d.html",
        "kont.prev-1a2b3c4d.html",      ".kont.html.12-0.prev/",
    };
    for (const char* name : notSideNames) {
        EXPECT_EQ(ParseSideName(kPosixSideNames, name, "kont.html").pid, 0u) << name;
    }
    EXPECT_EQ(ParseSideName(kWindowsSideNames, "~kont.html.100000000-1.tmp", "kont.html").pid, 0u);
    EXPECT_EQ(ParseSideName(kWindowsSideNames, "~kont.html.1a2B-1.tmp", "kont.html").pid, 0u);
}

TEST(RunFileRulesTest, ALastingNameIsVisibleAndNoSideName) {
    EXPECT_EQ(LastingName("otv.html", 0x1a2b3c4du), "otv.prev-1a2b3c4d.html");
    EXPECT_EQ(LastingName("kont.html", 7), "kont.prev-00000007.html");
    EXPECT_EQ(LastingName("notes", 7), "notes.prev-00000007");
    for (const SideNameGrammar* grammar : {&kPosixSideNames, &kWindowsSideNames}) {
        EXPECT_EQ(ParseSideName(*grammar, LastingName("otv.html", 1), "otv.html").pid, 0u);
    }
}

TEST(RunFileRulesTest, ALeftoverIsADeadRunsOnlyWhereNoRunOfOursCanHoldIt) {
    struct Case {
        std::uint32_t pid;
        RunProcess process;
        bool heldHere;
        bool leftover;
    };
    constexpr std::uint32_t kSelf = 100;
    const Case cases[] = {
        {7, RunProcess::Gone, false, true},
        {7, RunProcess::Running, false, false},
        // Another user's process of that number made none of this user's files.
        {7, RunProcess::AnotherUsers, false, true},
        {kSelf, RunProcess::Running, false, true},
        {kSelf, RunProcess::Running, true, false},
        {7, RunProcess::Gone, true, false},
        {0, RunProcess::Gone, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayBeLeftover(c.pid, kSelf, c.process, c.heldHere), c.leftover)
            << c.pid << " " << static_cast<int>(c.process) << " " << c.heldHere;
    }
}

Leftover Of(const char* of, std::uint32_t pid, SideRole role) { return {of, {pid, role}}; }

TEST(RunFileRulesTest, AHalfPairIsPutBackAndItsPartnerKeptWhereThatFails) {
    const std::vector<Leftover> leftovers = {
        // 1: ended between its renames: its answers in place, its paper still waiting.
        Of("otv.html", 1, SideRole::Kept),
        Of("kont.html", 1, SideRole::Temporary),
        // 2: ended before its first rename: both still waiting, nothing to put back.
        Of("otv.html", 2, SideRole::Kept),
        Of("otv.html", 2, SideRole::Temporary),
        Of("kont.html", 2, SideRole::Temporary),
        // 3: ended after both renames, its kept files left.
        Of("otv.html", 3, SideRole::Kept),
        Of("kont.html", 3, SideRole::Kept),
        // 4: between its renames as well, but its put-back will be refused.
        Of("kont.html", 4, SideRole::Temporary),
        Of("otv.html", 4, SideRole::Kept),
        Of("kont.html", 4, SideRole::Kept),
    };
    FolderSweep sweep(leftovers);
    ASSERT_EQ(sweep.HalfPairs(), (std::vector<std::size_t>{0, 8}));
    sweep.PutBack(0, true);
    sweep.PutBack(8, false);
    std::vector<bool> removed;
    for (std::size_t at = 0; at < leftovers.size(); ++at) removed.push_back(sweep.MayRemove(at));
    EXPECT_EQ(removed,
              (std::vector<bool>{false, true, true, true, true, true, true, false, false, false}));
}

TEST(RunFileRulesTest, AKeptFileGoesOnlyOnceItsNameHoldsWhatItShould) {
    struct Case {
        AtFinalName at;
        bool runKeepsItsFile;
        KeptFileStep step;
    };
    const Case cases[] = {
        {AtFinalName::RunsFile, true, KeptFileStep::Drop},
        {AtFinalName::OtherFile, true, KeptFileStep::Drop},
        {AtFinalName::KeptFile, false, KeptFileStep::Drop},
        {AtFinalName::RunsFile, false, KeptFileStep::PutBack},
        // Moved aside by the file system and the rename failed: the name stands empty.
        {AtFinalName::Nothing, false, KeptFileStep::PutBack},
        // Somebody else's file since is newer than what the run would put back.
        {AtFinalName::OtherFile, false, KeptFileStep::Drop},
        {AtFinalName::Unknown, false, KeptFileStep::KeepLasting},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeptFileAfterRun(c.at, c.runKeepsItsFile), c.step)
            << static_cast<int>(c.at) << " " << c.runKeepsItsFile;
    }
}

TEST(RunFileRulesTest, EveryRunLocksItsFoldersOnceAndInOneOrder) {
    const FolderId a{1, 0x20}, b{1, 0x3}, c{2, 0x1};
    EXPECT_EQ(LockOrder({c, a, b, a}), (std::vector<FolderId>{b, a, c}));
    EXPECT_EQ(LockOrder({a, c, b}), LockOrder({b, c, a}));
    EXPECT_EQ(LockName({0x801, 0x1a2b}), "morvex-run-folder-801-1a2b");
    EXPECT_NE(LockName(a), LockName(b));
}

}  // namespace
}  // namespace morvex::platform
