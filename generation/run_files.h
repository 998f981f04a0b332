// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file operations a run needs, and nothing more. The core names no operating-system call:
// platform/ has a POSIX and a Windows version of this, and tests hand in their own to fail one
// exact step or to interleave two runs.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvex {

// The operating system refused a file operation. what() is the system's own reason in UTF-8,
// in the user's language where the system has one ("No space left on device", "Нет места на
// устройстве"); the run puts the file's name and what it was doing in front of it.
class SystemFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure met with the other file of the run than the one being worked on (the paper's
// previous file, kept while the answers are put in place): what() is the system's reason,
// File() the bare name it happened to, which the message names.
class OtherFileFailure : public SystemFailure {
public:
    OtherFileFailure(std::string_view file, const std::string& reason)
        : SystemFailure(reason), file_(file) {}
    const std::string& File() const { return file_; }

private:
    std::string file_;
};

// Restore() could not put the previous file back: what() says why, where the previous file is
// kept instead, and what the final name holds where that is not the failed run's file.
// RunsFileStays() says whether it is (else the name holds nothing: a file system that moves an
// open file aside and then fails).
class PutBackFailure : public SystemFailure {
public:
    PutBackFailure(const std::string& reason, bool runsFileStays)
        : SystemFailure(reason), runsFileStays_(runsFileStays) {}
    bool RunsFileStays() const { return runsFileStays_; }

private:
    bool runsFileStays_;
};

// One file of a run while it is made: a temporary beside the file it is to replace, so that the
// file under its final name is always somebody's whole file.
//
// Destroyed before Replace(), it removes its temporary. Destroyed after Replace() and without
// Restore(), it drops the previous file it kept aside. Every failure throws SystemFailure.
class StagedFile {
public:
    virtual ~StagedFile() = default;

    // Writes all of bytes at the end of the temporary.
    virtual void Write(std::string_view bytes) = 0;
    // Flushes and closes the temporary; a full disk often shows only here.
    virtual void Close() = 0;
    // After Close(): reads the temporary from its start into buffer, up to size bytes, and
    // returns how many it read (fewer only at the end of the file). Never reads by the final
    // name, which another program may have replaced meanwhile.
    virtual std::size_t ReadBack(char* buffer, std::size_t size) = 0;
    // After Close(): puts the temporary in place of the final file in one step. The previous
    // file, if there was one, is kept aside until this object goes, for Restore().
    virtual void Replace() = 0;
    // After Replace(): puts the previous file back (or removes the new one where there was
    // none), for a run whose second file could not be put in place. Where that fails, the
    // previous file is kept under a name of its own, which the failure's text names, and a
    // PutBackFailure says what the final name holds.
    virtual void Restore() = 0;
};

class RunFiles {
public:
    virtual ~RunFiles() = default;

    // Starts the file of this bare name in folder (empty: the current working directory).
    // A symbolic link is followed and its target is what will be replaced, the link staying a
    // link. A name or target that exists and is not a regular file (a folder, a pipe, a
    // device, a socket) is refused here, before anything is written; the final name itself is
    // never opened, so nothing can block on it. The temporary is created new and empty beside
    // the file it will replace.
    virtual std::unique_ptr<StagedFile> CreateBeside(const std::filesystem::path& folder,
                                                     std::string_view name) = 0;
};

}  // namespace morvex
