// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's runtime folder ($XDG_RUNTIME_DIR), where the run keeps the lock that orders the
// user's runs of a folder, set for a test and put back as it was when it ends. CI runs as root
// with none set; a desktop session always has one.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace morvex::testing {

class RuntimeFolder {
public:
    // A fresh folder of the user's own that nobody else may enter, as a session's is.
    static RuntimeFolder Private() {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() /
            ("morvex-runtime-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directory(made);
        chmod(made.c_str(), 0700);
        RuntimeFolder folder(made.string());
        folder.made_ = made;
        return folder;
    }
    // None at all, as CI runs.
    static RuntimeFolder None() { return RuntimeFolder(std::nullopt); }
    // Whatever folder the test gives, to show what the run makes of one that is not private.
    static RuntimeFolder At(const std::string& path) { return RuntimeFolder(path); }

    RuntimeFolder(RuntimeFolder&& other) noexcept
        : before_(std::move(other.before_)), made_(std::move(other.made_)) {
        other.moved_ = true;
    }
    RuntimeFolder& operator=(RuntimeFolder&&) = delete;
    ~RuntimeFolder() {
        if (moved_) return;
        if (before_) {
            setenv("XDG_RUNTIME_DIR", before_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ignored;
        if (!made_.empty()) std::filesystem::remove_all(made_, ignored);
    }

    const std::filesystem::path& Path() const { return made_; }

private:
    explicit RuntimeFolder(const std::optional<std::string>& path) {
        if (const char* was = getenv("XDG_RUNTIME_DIR")) before_ = was;
        if (path) {
            setenv("XDG_RUNTIME_DIR", path->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    std::optional<std::string> before_;
    std::filesystem::path made_;
    bool moved_ = false;
};

}  // namespace morvex::testing
