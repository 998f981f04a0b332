// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/paper_opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/posix/ending_signals.h"
#include "platform/posix/system_text.h"
#include "ui/error_report.h"
#include "ui/qt/paper_opener_rules.h"

namespace morvex::ui {

namespace {

// The box's text for a paper that was written but not opened. The folder's bytes, and those of
// the opener's path, need not be UTF-8; the text shows what it can of them and U+FFFD for the
// rest.
std::string NotOpenedText(const std::string& folder, std::string_view reason) {
    const std::string text = PaperNotOpenedText(folder, reason);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// As many descriptors as starting xdg-open holds at one time: its three standard streams, the
// pipe that reports the start and the child's process descriptor, with room to spare.
constexpr int kDescriptorsToStart = 8;

// Why a start failed for want of descriptors: the errno (EMFILE or ENFILE) that refuses one of
// kDescriptorsToStart now, or 0 when they can all be had.
int DescriptorShortage() {
    std::vector<int> taken;
    int refused = 0;
    while (taken.size() < kDescriptorsToStart) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) refused = errno;
            break;
        }
        taken.push_back(fd);
    }
    for (const int fd : taken) close(fd);
    return refused;
}

// The openers still running. A process object that is destroyed kills its process and waits
// for it, so none is destroyed before its process ends: one still running when the program ends
// is left to run on, and this list, never freed, is where it is still known from.
std::vector<QProcess*>& RunningOpeners() {
    static auto* running = new std::vector<QProcess*>();
    return *running;
}

void Forget(QProcess* opener) {
    auto& running = RunningOpeners();
    running.erase(std::remove(running.begin(), running.end(), opener), running.end());
    opener->deleteLater();
}

// A process of the program's own (xdg-open, xdg-mime), with no parent, so that closing the
// window does not take it with it, and kept in RunningOpeners until it ends. Nothing is
// written to it and its errors are not the program's words.
QProcess* NewChild(const QString& program, const QStringList& arguments) {
    auto* child = new QProcess();
    RunningOpeners().push_back(child);
    child->setProgram(program);
    child->setArguments(arguments);
    child->setStandardInputFile(QProcess::nullDevice());
    child->setStandardErrorFile(QProcess::nullDevice());
    // What the program holds and ignores would pass through exec to the opener and on to the
    // browser it starts: a logout's TERM would not end them, nor a file-size limit's signal.
    child->setChildProcessModifier([] { platform::ResetSignalsForChild(); });
    // Queued, so that the process object outlives the signal it is sending.
    QObject::connect(
        child, &QProcess::errorOccurred, child,
        [child](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) Forget(child);
        },
        Qt::QueuedConnection);
    QObject::connect(
        child, &QProcess::finished, child, [child] { Forget(child); }, Qt::QueuedConnection);
    return child;
}

// How long the desktop is given to say which program opens web pages before the box says only
// that the opener failed.
constexpr int kAnswerWaitMilliseconds = 5000;

// After xdg-open's exit status 4: asks the desktop whether any program opens web pages, and
// tells the reason its answer gives, once, never waiting for it.
void AskForWebPageProgram(const std::string& folder, QObject* window, const TellNotOpened& tell) {
    auto told = std::make_shared<bool>(false);
    const auto tellOnce = [folder, tell, told](std::optional<int> exitCode,
                                               std::string_view answer) {
        if (*told) return;
        *told = true;
        tell(NotOpenedText(folder, ReasonAfterAsking(exitCode, answer)));
    };
    // xdg-mime comes with xdg-open, but need not be where it is.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty()) {
        tellOnce(std::nullopt, {});
        return;
    }
    QStringList arguments;
    for (const std::string_view argument : kWebPageProgramQuery) {
        arguments << QString::fromLatin1(argument.data(), static_cast<qsizetype>(argument.size()));
    }
    QProcess* query = NewChild(program, arguments);
    QObject::connect(query, &QProcess::errorOccurred, window,
                     [tellOnce](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) tellOnce(std::nullopt, {});
                     });
    QObject::connect(query, &QProcess::finished, window,
                     [tellOnce, query](int exitCode, QProcess::ExitStatus status) {
                         const std::string answer = query->readAllStandardOutput().toStdString();
                         if (status == QProcess::NormalExit) {
                             tellOnce(exitCode, answer);
                         } else {
                             tellOnce(std::nullopt, {});
                         }
                     });
    QTimer::singleShot(kAnswerWaitMilliseconds, window,
                       [tellOnce] { tellOnce(std::nullopt, {}); });
    query->start();
}

}  // namespace

void OpenPaper(const std::filesystem::path& paper, QObject* window, const TellNotOpened& tell) {
    std::error_code noFolder;
    const std::filesystem::path here = std::filesystem::current_path(noFolder);
    if (noFolder && paper.is_relative()) {
        // The working folder was removed under the run, so there is no location to hand on.
        tell(NotOpenedText(".", "не удалось узнать, в какой папке он лежит"));
        return;
    }
    // native() is the path's bytes as the file system holds them: no decoding on the way.
    const std::string location = PaperLocation(here.native(), paper.native());
    const std::string folder = std::filesystem::path(location).parent_path().native();

    // Looked up first, so that only a system that has none is told to install xdg-utils.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        tell(NotOpenedText(folder, OpenerMissingReason()));
        return;
    }

    const std::string url = FileUrl(location);
    QProcess* opener =
        NewChild(program, {QString::fromLatin1(url.data(), static_cast<qsizetype>(url.size()))});
    // Nothing is read from it, so nothing is kept in a pipe that could fill up.
    opener->setStandardOutputFile(QProcess::nullDevice());

    // Direct, so that a start refused for want of descriptors is looked into while they are
    // still short; the telling itself waits for the press to be over. With window as the
    // context, nothing is told once it is gone.
    const std::string programBytes = QFile::encodeName(program).toStdString();
    QObject::connect(
        opener, &QProcess::errorOccurred, window,
        [folder, programBytes, tell](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            const int shortage = DescriptorShortage();
            tell(NotOpenedText(folder, shortage != 0 ? OpenerShortOfDescriptorsReason(
                                                           platform::SystemReason(shortage))
                                                     : OpenerNotStartedReason(programBytes)));
        },
        Qt::DirectConnection);
    QObject::connect(opener, &QProcess::finished, window,
                     [folder, window, tell](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit) return;
                         if (AsksForWebPageProgram(exitCode)) {
                             AskForWebPageProgram(folder, window, tell);
                         } else if (const auto reason = OpenerFailureReason(exitCode)) {
                             tell(NotOpenedText(folder, *reason));
                         }
                     });
    opener->start();
}

}  // namespace morvex::ui
