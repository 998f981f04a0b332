#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <filesystem>

#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "platform/decimal_separator.h"
#include "platform/run_files.h"
#include "platform/seed_clock.h"
#include "ui/qt/start_up.h"
#include "ui/qt/unit1.h"

namespace {

void OpenPaper(const std::filesystem::path& paper) {
    const std::filesystem::path absolute = std::filesystem::absolute(paper);
    // Whether a browser came up is not the program's business; the request is all it makes.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(absolute.c_str())));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    morvex::ui::InitialiseApplication();

    // One stream for the program's life; every run reseeds it from the clock.
    morvex::RandomStream random;
    const morvex::RunEnvironment environment{
        .random = random,
        .readSeedClock = morvex::platform::ReadSeedClock,
        // No folder: both files go by bare name into the working directory of each press.
        .folder = {},
        .files = morvex::platform::SystemRunFiles(),
        .decimalSeparator = morvex::platform::ReadDecimalSeparator(),
        .openPaper = OpenPaper,
    };

    morvex::ui::TForm1 Form1(environment);
    morvex::ui::ShowCentred(Form1);
    return QApplication::exec();
}
