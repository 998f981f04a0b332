// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/system_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/posix/in_child.h"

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
    const testing::ChildEnd end = testing::InChild([&] {
        std::setlocale(LC_ALL, locale);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 16;
        setrlimit(RLIMIT_NOFILE, &limit);
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
        std::string told;
        for (const int error : kCommonErrors) told += SystemReason(error) + "\n";
        return told;
    });
    EXPECT_TRUE(end.returned) << "the child failed: " << end.message;
    std::vector<std::string> reasons;
    for (std::size_t start = 0, next; (next = end.message.find('\n', start)) != std::string::npos;
         start = next + 1) {
        reasons.push_back(end.message.substr(start, next - start));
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
