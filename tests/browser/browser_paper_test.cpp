// SPDX-License-Identifier: GPL-3.0-or-later
// A whole paper loaded in headless Chromium, checked through the DOM the browser builds: what
// a teacher sees, not what the file holds. The page declares no character set, so this is also
// the check that a browser recognises the Windows-1251 text on its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "generation/cp1251.h"
#include "generation/generation_run.h"
#include "generation/random_stream.h"
#include "generation/task_kinds.h"
#include "platform/system_run_files.h"

namespace {

constexpr int kVariants = 20;

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::filesystem::path> FindChromium() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate =
            std::filesystem::path(rest.substr(0, colon)) / "chromium";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    }
    return std::nullopt;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Every match of a pattern's first group, in order.
std::vector<std::string> Groups(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

// Whole days from 22 February 2012, local midnight, to now, as the page's script rounds them.
long ExpectedDayCount() {
    std::tm start{};
    start.tm_year = 2012 - 1900;
    start.tm_mon = 1;
    start.tm_mday = 22;
    start.tm_isdst = -1;
    const double seconds = std::difftime(std::time(nullptr), std::mktime(&start));
    return std::lround(seconds / (60 * 60 * 24));
}

class BrowserPaper : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("morvex-browser-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "profile");
        std::filesystem::create_directories(folder / "home");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void GeneratePaper() {
        morvex::RandomStream random;
        morvex::KindSelection all;
        all.fill(true);
        const morvex::RunEnvironment environment{
            random, [] { return static_cast<std::uint32_t>(std::time(nullptr)); },
            folder, morvex::platform::SystemRunFiles(),
            ',',    [](const std::filesystem::path&) {}};
        morvex::GenerationRun(all, std::to_string(kVariants), environment);
    }

    // The DOM after the page's scripts ran, as Chromium serialises it (UTF-8).
    std::string DumpDom(const std::filesystem::path& chromium) {
        // Chromium keeps its crash reports (and its certificate store) under the home folder
        // whatever profile it is given: a home of the test's own keeps them out of the user's.
        // Headless, it still connects to the display it is given: it is given none.
        const std::string home = Quoted((folder / "home").string());
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + home +
                              " XDG_CONFIG_HOME=" + home + " XDG_CACHE_HOME=" + home +
                              " timeout 120 " + Quoted(chromium.string()) +
                              " --headless --disable-gpu --no-first-run"
                              " --disable-background-networking --disable-component-update"
                              " --disable-sync --user-data-dir=" +
                              Quoted((folder / "profile").string());
        // Chromium refuses to start as root with its sandbox on.
        if (::geteuid() == 0) command += " --no-sandbox";
        command += " --dump-dom " + Quoted("file://" + (folder / morvex::kPaperFileName).string());
        command += " 2>" + Quoted((folder / "chromium.log").string());

        std::string dom;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return dom;
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) dom.append(chunk, got);
        const int status = ::pclose(pipe);
        EXPECT_EQ(status, 0) << "chromium failed; its log:\n"
                             << ReadBytes(folder / "chromium.log");
        return dom;
    }

    // The staging file's lines as UTF-8: the answers the table must show, in order.
    std::vector<std::string> StagedAnswers() const {
        const std::string bytes = ReadBytes(folder / morvex::kStagingFileName);
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t end = bytes.find("\r\n", start);
            lines.push_back(morvex::DecodeCp1251(bytes.substr(start, end - start)));
            start = end == std::string::npos ? bytes.size() : end + 2;
        }
        return lines;
    }

    std::filesystem::path folder;
};

TEST_F(BrowserPaper, ShowsTextDayCountAnswerTableAndPrintButton) {
    const auto chromium = FindChromium();
    if (!chromium) {
        GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh installs it); "
                        "the paper was not checked in a browser";
    }
    GeneratePaper();
    ASSERT_EQ(ReadBytes(folder / morvex::kPaperFileName).find("charset"), std::string::npos)
        << "the page is meant to carry no character set";

    const std::string dom = DumpDom(*chromium);
    ASSERT_FALSE(dom.empty()) << "chromium printed no DOM";

    // Cyrillic read as Cyrillic: a misread code page shows none of these texts.
    EXPECT_NE(dom.find("Программа <b>Morvex v.003</b> (Генератор контрольных) предназначена"),
              std::string::npos);
    const auto headings = Groups(dom, std::regex("<b>Вариант №([0-9]+)</b>"));
    ASSERT_EQ(headings.size(), static_cast<std::size_t>(kVariants));
    for (int v = 1; v <= kVariants; ++v) EXPECT_EQ(headings[v - 1], std::to_string(v));

    // The script's output follows the script element; the script's own text has no digits
    // between the strong tags.
    const auto days =
        Groups(dom, std::regex("Данной версии программы уже <strong>([0-9]+)</strong>-й день,"));
    ASSERT_EQ(days.size(), 1u) << "the day-count script did not run";
    // A day count is a few thousand, exact as a double.
    EXPECT_NEAR(static_cast<double>(std::stol(days[0])), static_cast<double>(ExpectedDayCount()),
                1);

    EXPECT_TRUE(std::regex_search(
        dom, std::regex("<input name=\"print\" type=\"button\" value=\" Печать \" "
                        "onclick=\"varitext\\(\\)\">")))
        << "the print button is missing";
    EXPECT_NE(dom.find("function varitext(text){"), std::string::npos);

    const std::size_t tableStart = dom.find("<table border=\"1\"");
    const std::size_t tableEnd = dom.find("</table>", tableStart);
    ASSERT_NE(tableEnd, std::string::npos) << "no answer table";
    const std::string table = dom.substr(tableStart, tableEnd - tableStart);
    const auto rows = Groups(table, std::regex("<tr>([^]*?)</tr>"));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kVariants + 1));

    const std::regex cell("<td>([^]*?)</td>");
    const auto heading = Groups(rows[0], cell);
    ASSERT_EQ(heading.size(), static_cast<std::size_t>(morvex::kKindCount + 1));
    EXPECT_EQ(heading[0], "");
    for (int i = 1; i <= morvex::kKindCount; ++i) {
        EXPECT_EQ(heading[i], "Задание " + std::to_string(i));
    }

    const auto answers = StagedAnswers();
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kVariants * morvex::kKindCount));
    for (int r = 1; r <= kVariants; ++r) {
        const auto cells = Groups(rows[r], cell);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(morvex::kKindCount + 1)) << "row " << r;
        EXPECT_EQ(cells[0], "<b>Вариант " + std::to_string(r) + "</b>");
        for (int i = 1; i <= morvex::kKindCount; ++i) {
            EXPECT_EQ(cells[i], answers[(r - 1) * morvex::kKindCount + (i - 1)])
                << "variant " << r << ", task " << i;
        }
    }
}

}  // namespace
