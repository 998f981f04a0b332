// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Work done in a forked child, for the tests that change what a process may do (its signals,
// its limits, its user, its descriptors) without changing the test's own process.

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace morvex::testing {

// How a forked child's work ended: what it returned, or why it returned nothing.
struct ChildEnd {
    bool returned = false;
    std::string message;
};

inline ChildEnd InChild(const std::function<std::string()>& work) {
    int result[2];
    if (pipe(result) != 0) return {false, "no pipe"};
    const pid_t child = fork();
    if (child < 0) return {false, "no fork"};
    if (child == 0) {
        close(result[0]);
        std::string message;
        try {
            message = work();
        } catch (const std::exception& e) {
            message = std::string("unexpected error: ") + e.what();
        }
        const ssize_t written = write(result[1], message.data(), message.size());
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(result[1]);
    std::string message;
    char chunk[256];
    for (ssize_t got; (got = read(result[0], chunk, sizeof chunk)) > 0;) {
        message.append(chunk, static_cast<std::size_t>(got));
    }
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return {false, std::string("ended by ") + strsignal(WTERMSIG(status))};
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, message};
}

}  // namespace morvex::testing
