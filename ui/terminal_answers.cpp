// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/terminal_answers.h"

#include "generation/generation_run.h"
#include "ui/layout.h"

namespace morvex::ui {

// Builds the reply to a lone --version or --help and returns it unprinted, leaving the output to
// the caller. The help takes the button's caption and the file names from the program's own
// definitions, so it follows any change to them.
std::optional<std::string> TerminalAnswer(const std::vector<std::string_view>& arguments,
                                          std::string_view furtherReading) {
    // Two arguments get no answer even if one is --help; past this check front() is valid.
    if (arguments.size() != 1) return std::nullopt;
    if (arguments.front() == "--version") {
        return std::string("morvex ") + MORVEX_VERSION + "\n";
    }
    if (arguments.front() != "--help") return std::nullopt;
    std::string help = "Использование: morvex [--version | --help]\n\n";
    help += "Окно для учителя математики: контрольная работа по сложению отрицательных\n";
    help += "чисел для 6 класса. Отметьте виды заданий, задайте число вариантов и нажмите\n";
    help += "«";
    // Looked up by control name, so the layout must keep a row called Morvex.
    help += FindControl("Morvex")->text;
    help += "». Программа записывает в текущую папку ";
    help += kPaperFileName;
    help += " (работа и таблица\n";
    help += "ответов) и ";
    help += kStagingFileName;
    help += " (ответы) и открывает ";
    help += kPaperFileName;
    help += " в браузере.\n\n";
    help += "  --version  показать версию и выйти\n";
    help += "  --help     показать эту справку и выйти\n\n";
    help += "Подробнее: ";
    help += furtherReading;
    help += "\n";
    return help;
}

}  // namespace morvex::ui
