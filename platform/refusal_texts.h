// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Refusals of the run's files that no system error says just so, in the same words on every
// system.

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

}  // namespace morvex::platform
