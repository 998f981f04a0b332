// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/memory_run_files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace morvex::testing {

// One file of a run: its temporary is an entry of the folder under a side name from the start,
// as a named temporary is on a real disk, so that a test sees one left behind.
class MemoryStagedFile final : public StagedFile {
public:
    // Members are initialised in the order they are declared, so name_ is ready when side_ is
    // built from it. For kont.html with nextSide_ at 3 the side name is ".kont.html.memory-3.tmp";
    // the counter keeps two temporaries of one name apart.
    MemoryStagedFile(MemoryRunFiles& files, std::filesystem::path folder, std::string name)
        : files_(files),
          folder_(std::move(folder)),
          name_(std::move(name)),
          side_("." + name_ + ".memory-" + std::to_string(files_.nextSide_++) + ".tmp") {
        files_.folders_[folder_][side_];
    }

    // Without a Replace the temporary is dropped. After one, the old bytes still held here stop
    // counting as used space; Restore has already cleared previous_, so they are not subtracted
    // twice.
    ~MemoryStagedFile() override {
        if (!replaced_) {
            files_.folders_[folder_].erase(side_);
        } else if (previous_) {
            files_.keptAside_ -= previous_->size();
        }
    }

    MemoryStagedFile(const MemoryStagedFile&) = delete;
    MemoryStagedFile& operator=(const MemoryStagedFile&) = delete;

    void Write(std::string_view bytes) override {
        // The inner min keeps the unsigned subtraction from wrapping: with a disk of 100 and 120
        // used, the free space is 0. A write that does not fit is refused whole.
        if (bytes.size() > files_.diskSize - std::min(files_.diskSize, files_.Used())) {
            throw SystemFailure(std::string(MemoryRunFiles::kNoSpace));
        }
        Temporary().append(bytes);
    }

    void Close() override {}

    std::size_t ReadBack(char* buffer, std::size_t size) override {
        const std::string& bytes = Temporary();
        // Gives at most what is left: with 10 bytes, 8 of them read and room for 4, it returns 2,
        // and 0 from then on.
        const std::size_t got = std::min(size, bytes.size() - std::min(bytes.size(), read_));
        std::memcpy(buffer, bytes.data() + read_, got);
        read_ += got;
        return got;
    }

    void Replace() override {
        // Refuses before anything has changed, so the previous file and the temporary both stay as
        // they were.
        if (files_.refuseReplace.contains(name_)) {
            throw SystemFailure(std::string(MemoryRunFiles::kRenameRefused));
        }
        MemoryRunFiles::Folder& folder = files_.folders_[folder_];
        if (const auto last = folder.find(name_); last != folder.end()) {
            previous_ = std::move(last->second);
            // The old bytes leave the folder but still take up disk space until this object goes
            // or restores them.
            files_.keptAside_ += previous_->size();
        }
        folder[name_] = std::move(Temporary());
        folder.erase(side_);
        replaced_ = true;
    }

    void Restore() override {
        if (files_.refuseRestore.contains(name_)) {
            throw SystemFailure(std::string(MemoryRunFiles::kNoSpace));
        }
        MemoryRunFiles::Folder& folder = files_.folders_[folder_];
        if (previous_) {
            // The bytes return to the folder, where Used counts them again, so they must leave the
            // kept-aside total.
            files_.keptAside_ -= previous_->size();
            folder[name_] = std::move(*previous_);
            previous_.reset();
        } else {
            // There was no file before the run, so going back means removing the new one.
            folder.erase(name_);
        }
    }

private:
    // Looked up by name on each call, which creates the entry if it is absent; meant for use
    // before Replace has erased the side name.
    std::string& Temporary() { return files_.folders_[folder_][side_]; }

    // A reference, so the MemoryRunFiles must outlive the staged files it hands out.
    MemoryRunFiles& files_;
    std::filesystem::path folder_;
    std::string name_;
    std::string side_;
    std::size_t read_ = 0;
    bool replaced_ = false;
    std::optional<std::string> previous_;
};

std::unique_ptr<StagedFile> MemoryRunFiles::CreateBeside(const std::filesystem::path& folder,
                                                         std::string_view name) {
    return std::make_unique<MemoryStagedFile>(*this, folder, std::string(name));
}

std::string MemoryRunFiles::Bytes(const std::filesystem::path& folder,
                                  std::string_view name) const {
    const auto at = folders_.find(folder);
    // A missing folder or file reads as empty, just like an empty file; Holds tells the two apart.
    if (at == folders_.end()) return {};
    const auto file = at->second.find(name);
    return file == at->second.end() ? std::string() : file->second;
}

bool MemoryRunFiles::Holds(const std::filesystem::path& folder, std::string_view name) const {
    const auto at = folders_.find(folder);
    return at != folders_.end() && at->second.contains(name);
}

void MemoryRunFiles::Put(const std::filesystem::path& folder, std::string_view name,
                         std::string bytes) {
    // Overwrites what was there and does not check diskSize, so a test can set up a disk that is
    // already full.
    folders_[folder][std::string(name)] = std::move(bytes);
}

std::set<std::string> MemoryRunFiles::Entries(const std::filesystem::path& folder) const {
    std::set<std::string> names;
    if (const auto at = folders_.find(folder); at != folders_.end()) {
        // Side names are included, which is how a temporary left behind becomes visible.
        for (const auto& [name, bytes] : at->second) names.insert(name);
    }
    return names;
}

std::size_t MemoryRunFiles::Used() const {
    // All folders share one disk, and old files set aside by Replace count too, so a replacement
    // frees no space until the run lets go of them.
    std::size_t used = keptAside_;
    for (const auto& [path, folder] : folders_) {
        for (const auto& [name, bytes] : folder) used += bytes.size();
    }
    return used;
}

}  // namespace morvex::testing
