// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/ending_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace morvex::platform {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signals the program was started ignoring, as HoldEndingSignals found them. Zero bits are
// the empty set, so it is one before then too, with nothing to make at first use: a child
// between fork and exec may read it.
sigset_t ignoredAtStart{};

bool Ignored(int signal) {
    struct sigaction now{};
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace

int HoldEndingSignals() {
    sigemptyset(&ignoredAtStart);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (Ignored(signal)) sigaddset(&ignoredAtStart, signal);
    }
    // A signal ignored and held would still wait to be read, and reading it would end the
    // program that was meant to ignore it.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) {
        if (!sigismember(&ignoredAtStart, signal)) sigaddset(&ending, signal);
    }
    if (pthread_sigmask(SIG_BLOCK, &ending, nullptr) != 0) return -1;
    const int descriptor = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor < 0) pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    return descriptor;
}

void EndByHeldSignal(int descriptor) {
    signalfd_siginfo taken{};
    ssize_t got = 0;
    do {
        got = read(descriptor, &taken, sizeof taken);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof taken)) return;
    const int signal = static_cast<int>(taken.ssi_signo);
    // The default action, whatever a library may have set since, and the signal sent again to
    // this thread alone, which is the one let to take it.
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}

void ResetSignalsForChild() {
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (Ignored(signal) && !sigismember(&ignoredAtStart, signal)) {
            sigaction(signal, &byDefault, nullptr);
        }
    }
}

}  // namespace morvex::platform
