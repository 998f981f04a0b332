// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the Linux window hands the finished paper to xdg-open, and what it tells the teacher when
// that fails. Paths here are a POSIX file system's raw bytes: a folder name need not be UTF-8
// (an archive unpacked from Windows leaves cp1251 names), and the opener must get those very
// bytes back, so nothing on the way decodes them.

#include <optional>
#include <string>
#include <string_view>

namespace morvex::ui {

// The paper's full location: paper as it stands when absolute, else joined to currentFolder,
// the working directory's absolute path.
std::string PaperLocation(std::string_view currentFolder, std::string_view paper);

// A file URL for an absolute path: every byte outside the unreserved set (letters, digits,
// "-", ".", "_", "~") and "/" as %XX with capital hex digits. An opener that decodes the URL
// gets the path's bytes back exactly, whatever their encoding, and a "#" or "?" in a folder name
// cannot be taken for a fragment or a query.
std::string FileUrl(std::string_view absolutePath);

// The reason shown when no xdg-open is found on PATH: it names the package that brings it.
std::string_view OpenerMissingReason();

// The reason shown when xdg-open was found but the system had no descriptor left to start it
// with, systemReason (UTF-8) saying so in the system's words.
std::string OpenerShortOfDescriptorsReason(std::string_view systemReason);

// The reason shown when the program found as xdg-open (its path) could not be started.
std::string OpenerNotStartedReason(std::string_view program);

// The reason for an exit status of xdg-open: its failure codes 1 to 4 each have one; success
// and anything else give nullopt, as the paper then counts as handed on.
std::optional<std::string_view> OpenerFailureReason(int exitCode);

// Whether an exit status of xdg-open leaves open if any program opens web pages at all: 4, which
// it gives for whatever the desktop's own opener (gio, kde-open) refused, finding none included,
// where its own search for one would have given 3. The desktop is then asked, by
// kWebPageProgramQuery.
bool AsksForWebPageProgram(int exitCode);

// The arguments of xdg-mime that ask the desktop which program opens a web page such as the
// paper.
inline constexpr std::string_view kWebPageProgramQuery[] = {"query", "default", "text/html"};

// The reason for xdg-open's exit status 4 once xdg-mime has answered with exitCode (nullopt when
// it gave none: not started, crashed, or too slow) and printed answer. No program named says no
// program opens web pages: exit status 0 with nothing printed, or 4 with nothing, as KDE's search
// gives for none. Anything else is the opener's own failure, as 4 alone says.
std::string_view ReasonAfterAsking(std::optional<int> exitCode, std::string_view answer);

}  // namespace morvex::ui
