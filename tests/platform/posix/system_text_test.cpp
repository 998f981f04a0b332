// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/system_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace morvex::platform {
namespace {

// clang-format off
const std::vector<int> kCommonErrors = {
    EPERM, ENOENT, EINTR, EIO, ENXIO, EBADF, EAGAIN, ENOMEM, EACCES, EBUSY, EEXIST, EXDEV, ENODEV,
    ENOTDIR, EISDIR, EINVAL, ENFILE, EMFILE, ETXTBSY, EFBIG, ENOSPC, ESPIPE, EROFS, EMLINK, EPIPE,
    ENAMETOOLONG, ENOLCK, ENOSYS, ENOTEMPTY, ELOOP, EOVERFLOW, EOPNOTSUPP, ETIMEDOUT, ESTALE,
    EDQUOT, ECANCELED};
// clang-format on

bool LocaleInstalled(const char* name) {
    locale_t probe = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) return false;
    freelocale(probe);
    return true;
}

bool HasCyrillic(const std::string& utf8) {
    return utf8.find_first_of("\xD0\xD1") != std::string::npos;
}

// The reasons for errors, one a line, as a child process in the locale tells them at
// `ulimit -n 16` with every descriptor it may open taken. It is forked before asking, so the C
// library's catalogue was never opened there: with no descriptor left it cannot be.
std::vector<std::string> ReasonsWithNoDescriptorLeft(const char* locale) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::setlocale(LC_ALL, locale);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 16;
        setrlimit(RLIMIT_NOFILE, &limit);
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
        std::string told;
        for (const int error : kCommonErrors) told += SystemReason(error) + "\n";
        for (std::size_t done = 0; done < told.size();) {
            const ssize_t wrote = write(channel[1], told.data() + done, told.size() - done);
            if (wrote <= 0) _exit(1);
            done += static_cast<std::size_t>(wrote);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string told;
    char chunk[4096];
    for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;) {
        told.append(chunk, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    std::vector<std::string> reasons;
    for (std::size_t start = 0, end; (end = told.find('\n', start)) != std::string::npos;
         start = end + 1) {
        reasons.push_back(told.substr(start, end - start));
    }
    return reasons;
}

TEST(SystemReason, RussianWithNoDescriptorLeft) {
    const char* const locales[] = {"ru_RU.UTF-8", "ru_RU.KOI8-R"};
    for (const char* locale : locales) {
        if (!LocaleInstalled(locale)) GTEST_SKIP() << locale << " is not generated here";
    }
    // Every child is asked before this process reads a Russian text itself.
    std::vector<std::vector<std::string>> told;
    for (const char* locale : locales) told.push_back(ReasonsWithNoDescriptorLeft(locale));

    // With descriptors to spare the system's own Russian text, where it has one, is the text to
    // match.
    std::setlocale(LC_ALL, "ru_RU.UTF-8");
    for (std::size_t l = 0; l < told.size(); ++l) {
        SCOPED_TRACE(locales[l]);
        ASSERT_EQ(told[l].size(), kCommonErrors.size());
        for (std::size_t i = 0; i < kCommonErrors.size(); ++i) {
            SCOPED_TRACE(kCommonErrors[i]);
            EXPECT_TRUE(HasCyrillic(told[l][i])) << told[l][i];
            const std::string own = std::strerror(kCommonErrors[i]);
            if (HasCyrillic(own)) {
                EXPECT_EQ(told[l][i], own);
            }
        }
    }
    std::setlocale(LC_ALL, "C");
}

TEST(SystemReason, OtherLanguagesKeepTheSystemsText) {
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(SystemReason(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemReason(EMFILE), "Too many open files");
}

}  // namespace
}  // namespace morvex::platform
