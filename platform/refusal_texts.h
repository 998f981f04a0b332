// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Refusals of the run's files that no system error says just so, in the same words on every
// system.

#include <string>
#include <string_view>

namespace morvex::platform {

// Replacing a file takes only the folder's permission; a file the user has made read-only is to
// be kept all the same, also for an administrator, whom the permission bits do not stop.
inline constexpr const char* kReadOnly = "файл только для чтения";
inline constexpr const char* kFolderGone = "рабочая папка больше не существует";
// A link that another user made: following it would let them choose which of the user's files
// the run overwrites. Only the user's own links and the system's are followed (on POSIX at every
// hop of the way, on Windows at the file's own name, where the system follows the rest itself).
inline constexpr const char* kOtherUsersLink = "это ссылка другого пользователя";
// A file at the name that another user owns and the user may not write (or, being kept by a
// copy, read): it is theirs, whatever its permission bits say.
inline constexpr const char* kOtherUsersFile = "это файл другого пользователя";
// Another run of the program names its pair in the same folder and did not finish in time.
inline constexpr const char* kOtherRun = "в этой папке сейчас пишет файлы другой запуск программы";
// A name of the pair changed between its two renames, so the two files would not be one run's.
inline constexpr const char* kPairChanged = "файл пары подменил кто-то другой во время записи";
// Another program holds the file open (a scanner, an indexer, a preview pane, the browser with
// the paper in it) and did not let go of it within the run's wait.
inline constexpr const char* kHeldOpen =
    "он открыт в другой программе; закройте его там и нажмите «Результат» ещё раз";

// A folder the user may not write in (a read-only share, a CD, a folder of the system's): which
// folder, and where the papers can go instead.
inline std::string FolderNotWritable(std::string_view folder) {
    std::string text = "в папку ";
    text += folder;
    text +=
        " вам нельзя записывать; положите программу в папку, куда можно (например, в "
        "«Документы»), и запускайте оттуда";
    return text;
}

}  // namespace morvex::platform
