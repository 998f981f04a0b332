// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run's files held in memory, for the core's tests: what a run does with its two files is
// told apart from what a real file system does. Each fault a test needs is a switch; a step the
// file layer refuses throws SystemFailure, as the real layers do. A fault at any one step comes
// from SteppedFiles around these.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "generation/run_files.h"

namespace morvex::testing {

class MemoryRunFiles final : public RunFiles {
public:
    // The reasons the switches below give, as a system would word them.
    static constexpr std::string_view kNoSpace = "На устройстве не осталось свободного места";
    static constexpr std::string_view kRenameRefused = "Отказано в доступе";

    std::unique_ptr<StagedFile> CreateBeside(const std::filesystem::path& folder,
                                             std::string_view name) override;

    // What the folder holds under a name, final files and temporaries alike.
    std::string Bytes(const std::filesystem::path& folder, std::string_view name) const;
    bool Holds(const std::filesystem::path& folder, std::string_view name) const;
    void Put(const std::filesystem::path& folder, std::string_view name, std::string bytes);
    // Every name in the folder, temporaries included.
    std::set<std::string> Entries(const std::filesystem::path& folder) const;

    // Bytes the disk holds in all; a write that would go past it is refused (a full disk).
    // Files kept aside for a put-back take their room until they go.
    std::size_t diskSize = std::numeric_limits<std::size_t>::max();
    // Names whose Replace() the file system refuses (kRenameRefused), and whose Restore() it
    // refuses for want of room, as a put-back by copy does on a full disk (kNoSpace).
    std::set<std::string, std::less<>> refuseReplace;
    std::set<std::string, std::less<>> refuseRestore;

private:
    friend class MemoryStagedFile;
    using Folder = std::map<std::string, std::string, std::less<>>;

    std::size_t Used() const;

    std::map<std::filesystem::path, Folder> folders_;
    std::size_t keptAside_ = 0;
    unsigned nextSide_ = 0;
};

}  // namespace morvex::testing
