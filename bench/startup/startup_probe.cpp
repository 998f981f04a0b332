// SPDX-License-Identifier: GPL-3.0-or-later
// Times two programs from their start to the first painted frame of their window, and weighs
// them once they have painted and settled.
//
//     startup_probe [--pairs N] [--settle-ms M] [--verbose] PROGRAM REFERENCE
//
// Both run on an Xvfb of the probe's own, one after the other in pairs (the order turning with
// every pair, so that a drift in the machine's load falls on both alike), each in a fresh
// scratch folder with a stand-in xdg-open first on PATH, QT_QPA_PLATFORM=xcb and otherwise the
// same environment. The clock starts just before the fork and stops at the X Damage event that
// first shows the new top-level window holding more than one colour: the server's own record of
// the program's first frame, not the program's word for it. Memory is read from
// /proc/<pid>/smaps_rollup after the settle time. Printed: the median of the per-pair ratios
// PROGRAM / REFERENCE, the median time of each, the same for processor time, and the median RSS
// and PSS of each and their difference.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// A window may be gone by the time the probe asks about it; that is no error of the probe's.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct XServer {
    pid_t pid = -1;
    std::string display;
};

XServer StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe");
    const pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        close(fds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0) {
        char chunk[32];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got <= 0) break;
        number.append(chunk, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) Fail("Xvfb did not start");
    number.erase(number.find('\n'));
    return {pid, ":" + number};
}

// A fresh folder per start: the working folder, a runtime folder and the stand-in opener.
class Scratch {
public:
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/startup-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
        root_ = pattern;
        fs::create_directory(root_ / "bin");
        fs::create_directory(root_ / "work");
        fs::create_directory(root_ / "run");
        chmod((root_ / "run").c_str(), 0700);
        std::ofstream(root_ / "bin/xdg-open") << "#!/bin/sh\nexit 0\n";
        chmod((root_ / "bin/xdg-open").c_str(), 0755);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

std::vector<std::string> ChildEnvironment(const std::string& display, const Scratch& scratch) {
    std::vector<std::string> env;
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string item = *entry;
        const std::string name = item.substr(0, item.find('='));
        if (name == "PATH") {
            path = item.substr(5);
        } else if (name != "DISPLAY" && name != "QT_QPA_PLATFORM" && name != "XDG_RUNTIME_DIR" &&
                   name != "WAYLAND_DISPLAY") {
            env.push_back(item);
        }
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_RUNTIME_DIR=" + (scratch.Root() / "run").string());
    env.push_back("PATH=" + (scratch.Root() / "bin").string() + ":" + path);
    return env;
}

// The first frame is the first one that holds more than the window's background.
bool HoldsMoreThanOneColour(Display* dpy, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(dpy, window, &attributes) == 0) return false;
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool more = false;
    for (int y = 0; y < image->height && !more; ++y) {
        for (int x = 0; x < image->width; ++x) {
            if (XGetPixel(image, x, y) != first) {
                more = true;
                break;
            }
        }
    }
    XDestroyImage(image);
    return more;
}

struct Memory {
    long rssKb = 0;
    long pssKb = 0;
};

Memory ReadMemory(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    Memory memory;
    std::string line;
    std::getline(rollup, line);  // the address range the rollup covers
    while (std::getline(rollup, line)) {
        const long value = std::atol(line.c_str() + line.find(':') + 1);
        if (line.rfind("Rss:", 0) == 0) memory.rssKb = value;
        if (line.rfind("Pss:", 0) == 0) memory.pssKb = value;
    }
    return memory;
}

// The processor time all of a process's threads have had so far, from the scheduler's own count:
// far steadier than the wall clock on a machine others are using too.
double CpuMs(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double runNs = 0;
        if (schedstat >> runNs) total += runNs / 1e6;
    }
    return total;
}

struct Sample {
    double ms = 0;
    double cpuMs = 0;
    Memory memory;
};

class Probe {
public:
    Probe(Display* dpy, std::string display, int settleMs)
        : dpy_(dpy), display_(std::move(display)), settleMs_(settleMs) {
        int error = 0;
        if (!XDamageQueryExtension(dpy_, &damageEvent_, &error)) Fail("no X Damage extension");
        XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
        XSync(dpy_, False);
    }

    Sample Run(const std::string& program) {
        Scratch scratch;
        std::vector<std::string> env = ChildEnvironment(display_, scratch);
        std::vector<char*> envp;
        for (std::string& item : env) envp.push_back(item.data());
        envp.push_back(nullptr);
        std::string argv0 = program;
        char* argv[] = {argv0.data(), nullptr};
        const std::string log = (scratch.Root() / "log").string();
        const std::string work = (scratch.Root() / "work").string();

        damages_.clear();
        mapped_.clear();
        const double start = NowMs();
        const pid_t pid = fork();
        if (pid < 0) Fail("fork");
        if (pid == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            if (chdir(work.c_str()) != 0) _exit(126);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }

        double painted = -1;
        const double deadline = start + 20000;
        while (painted < 0) {
            if (NowMs() > deadline) {
                Stop(pid);
                Fail(program + ": no window within 20 s");
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) Fail(program + " ended before it painted");
            if (XPending(dpy_) == 0) {
                pollfd wait{ConnectionNumber(dpy_), POLLIN, 0};
                poll(&wait, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(dpy_, &event);
            painted = Handle(event);
        }

        Sample sample;
        sample.ms = painted - start;
        sample.cpuMs = CpuMs(pid);
        const double settled = NowMs() + settleMs_;
        while (NowMs() < settled) {
            while (XPending(dpy_) > 0) {
                XEvent event;
                XNextEvent(dpy_, &event);
            }
            usleep(10000);
        }
        sample.memory = ReadMemory(pid);
        Stop(pid);
        return sample;
    }

private:
    // The moment of the first frame, or -1 while there is none yet.
    double Handle(XEvent& event) {
        const Window root = DefaultRootWindow(dpy_);
        if (event.type == CreateNotify) {
            // Watched from its creation, so that no frame can slip by before the map.
            const XCreateWindowEvent& created = event.xcreatewindow;
            if (created.parent == root && !created.override_redirect) {
                damages_[created.window] =
                    XDamageCreate(dpy_, created.window, XDamageReportNonEmpty);
            }
        } else if (event.type == MapNotify) {
            if (event.xmap.event == root) mapped_.insert(event.xmap.window);
        } else if (event.type == damageEvent_ + XDamageNotify) {
            const double now = NowMs();
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            XDamageSubtract(dpy_, damage.damage, None, None);
            if (mapped_.count(damage.drawable) != 0 &&
                HoldsMoreThanOneColour(dpy_, damage.drawable)) {
                return now;
            }
        }
        return -1;
    }

    void Stop(pid_t pid) {
        kill(pid, SIGTERM);
        for (int tries = 0; tries < 200; ++tries) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    Display* dpy_;
    std::string display_;
    int settleMs_;
    int damageEvent_ = 0;
    std::map<Window, Damage> damages_;
    std::set<Window> mapped_;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    int pairs = 40;
    int settleMs = 1500;
    bool verbose = false;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc) {
            pairs = std::atoi(argv[++i]);
        } else if (arg == "--settle-ms" && i + 1 < argc) {
            settleMs = std::atoi(argv[++i]);
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            programs.push_back(fs::absolute(arg).string());
        }
    }
    if (programs.size() != 2 || pairs < 1) {
        std::fprintf(stderr,
                     "usage: %s [--pairs N] [--settle-ms M] [--verbose] PROGRAM REFERENCE\n",
                     argv[0]);
        return 2;
    }

    XServer server;
    try {
        server = StartXvfb();
        Display* dpy = XOpenDisplay(server.display.c_str());
        if (dpy == nullptr) Fail("cannot open display " + server.display);
        XSetErrorHandler(IgnoreXError);
        Probe probe(dpy, server.display, settleMs);

        // One pair first, unrecorded, so that neither pays alone for a cold page cache.
        probe.Run(programs[0]);
        probe.Run(programs[1]);

        std::vector<double> ratios, programMs, referenceMs, cpuRatios, programCpu, referenceCpu;
        std::vector<double> programRss, referenceRss, programPss, referencePss;
        for (int pair = 0; pair < pairs; ++pair) {
            Sample ours, theirs;
            if (pair % 2 == 0) {
                ours = probe.Run(programs[0]);
                theirs = probe.Run(programs[1]);
            } else {
                theirs = probe.Run(programs[1]);
                ours = probe.Run(programs[0]);
            }
            ratios.push_back(ours.ms / theirs.ms);
            programMs.push_back(ours.ms);
            cpuRatios.push_back(ours.cpuMs / theirs.cpuMs);
            programCpu.push_back(ours.cpuMs);
            referenceCpu.push_back(theirs.cpuMs);
            referenceMs.push_back(theirs.ms);
            programRss.push_back(static_cast<double>(ours.memory.rssKb));
            referenceRss.push_back(static_cast<double>(theirs.memory.rssKb));
            programPss.push_back(static_cast<double>(ours.memory.pssKb));
            referencePss.push_back(static_cast<double>(theirs.memory.pssKb));
            if (verbose) {
                std::printf(
                    "pair %2d: %7.2f ms / %7.2f ms = %.3f; CPU %6.2f / %6.2f ms; RSS %ld / %ld "
                    "kB\n",
                    pair + 1, ours.ms, theirs.ms, ours.ms / theirs.ms, ours.cpuMs, theirs.cpuMs,
                    ours.memory.rssKb, theirs.memory.rssKb);
            }
        }
        XCloseDisplay(dpy);

        const double rssOurs = Median(programRss), rssTheirs = Median(referenceRss);
        const double pssOurs = Median(programPss), pssTheirs = Median(referencePss);
        std::printf("program:   %s\nreference: %s\npairs:     %d (settle %d ms)\n",
                    programs[0].c_str(), programs[1].c_str(), pairs, settleMs);
        std::printf("start to first frame, median: %.2f ms vs %.2f ms\n", Median(programMs),
                    Median(referenceMs));
        std::printf("median per-pair ratio: %.3f\n", Median(ratios));
        std::printf("processor time to first frame, median: %.2f ms vs %.2f ms, ratio %.3f\n",
                    Median(programCpu), Median(referenceCpu), Median(cpuRatios));
        std::printf("idle RSS, median: %.0f kB vs %.0f kB, difference %+.0f kB\n", rssOurs,
                    rssTheirs, rssOurs - rssTheirs);
        std::printf("idle PSS, median: %.0f kB vs %.0f kB, difference %+.0f kB\n", pssOurs,
                    pssTheirs, pssOurs - pssTheirs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup_probe: %s\n", error.what());
        if (server.pid > 0) kill(server.pid, SIGTERM);
        return 1;
    }
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    return 0;
}
