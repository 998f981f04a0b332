// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/paper_opener.h"

#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ui/qt/error_box.h"
#include "ui/qt/paper_opener_rules.h"
#include "ui/window_rules.h"

namespace morvex::ui {

namespace {

// The box for a paper that was written but not opened. The folder's bytes need not be UTF-8;
// the text shows what it can of them and U+FFFD for the rest.
void ReportNotOpened(const QPointer<QWidget>& owner, const std::string& folder,
                     std::string_view reason) {
    if (owner.isNull()) return;
    const QString shown = QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size()));
    ShowErrorBox(owner, PaperNotOpenedText(shown.toStdString(), reason));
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

}  // namespace

void OpenPaper(QWidget* owner, const std::filesystem::path& paper) {
    const QPointer<QWidget> window(owner);
    std::error_code noFolder;
    const std::filesystem::path here = std::filesystem::current_path(noFolder);
    if (noFolder && paper.is_relative()) {
        // The working folder was removed under the run, so there is no location to hand on.
        // Shown once the press has been handled, as the opener's own failures are.
        if (!window.isNull()) {
            QMetaObject::invokeMethod(
                owner,
                [window] {
                    ReportNotOpened(window, ".", "не удалось узнать, в какой папке он лежит");
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // native() is the path's bytes as the file system holds them: no decoding on the way.
    const std::string location = PaperLocation(here.native(), paper.native());
    const std::string folder(FolderOf(location));

    // No parent, so that closing the window does not take the opener with it.
    auto* opener = new QProcess();
    RunningOpeners().push_back(opener);
    opener->setProgram(QStringLiteral("xdg-open"));
    const std::string url = FileUrl(location);
    opener->setArguments({QString::fromLatin1(url.data(), static_cast<qsizetype>(url.size()))});
    // Nothing is read from it, so nothing is kept in a pipe that could fill up; its complaints
    // go where the program's own would.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);

    // Queued, so that even a failure found while starting shows after the press is handled.
    QObject::connect(
        opener, &QProcess::errorOccurred, opener,
        [opener, window, folder](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            ReportNotOpened(window, folder, OpenerNotStartedReason());
            Forget(opener);
        },
        Qt::QueuedConnection);
    QObject::connect(
        opener, &QProcess::finished, opener,
        [opener, window, folder](int exitCode, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit) {
                if (const auto reason = OpenerFailureReason(exitCode)) {
                    ReportNotOpened(window, folder, *reason);
                }
            }
            Forget(opener);
        },
        Qt::QueuedConnection);
    opener->start();
}

}  // namespace morvex::ui
