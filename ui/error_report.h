// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything the error box says, for every cause, and the one guard that turns whatever escaped
// an event's work into it. Both front-ends show what this gives and add nothing of their own.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvex::ui {

// What the error box shows: its text, the full-stop rule applied, and what a screen reader is
// told beside it where the text alone explains nothing in Russian (empty else).
struct ErrorReport {
    std::string text;
    std::string description;
    bool operator==(const ErrorReport&) const = default;
};

// The error box's text for an error's UTF-8 message: a full stop is appended when the message
// is not empty and its last character's code is above the full stop's (0x2E), so "abc" gains
// one while "abc.", "abc)" and "abc " stay as they are.
std::string ErrorBoxText(std::string_view message);

// The message an error shows in the error box, before the full-stop rule of ErrorBoxText.
// A rejected count text gives the core's sentence (CountErrorSentence) around the text as the
// box shows it, so an ordinary text reads byte for byte as the error's own what(). Only a text
// holding controls, marks that set a direction or right-to-left letters sits between U+2068 and
// U+2069, so that it cannot reorder the sentence, with its controls shown as their control
// pictures (NUL as U+2400, DEL as U+2421) and its isolate marks, C1 controls and line or
// paragraph separators as U+FFFD. Malformed UTF-8 shows as U+FFFD, and a text of more than 200
// characters as its first 200 and "…". Memory running out outside a run says so in Russian
// (kOutOfMemoryText); any other error gives its what().
std::string ErrorBoxMessage(const std::exception& error);

// Memory that ran out outside a run (a run says as well what became of the previous files).
inline constexpr std::string_view kOutOfMemoryText = "Ошибка: не хватило памяти";
// Anything thrown that is no std::exception.
inline constexpr std::string_view kUnknownErrorText = "Неизвестная ошибка";

// What a screen reader is told of the count error beside its sentence, which is the
// conversion's own English: what is wrong, in which box, and what the box takes. Nothing is
// told beside any other error, whose text is Russian already. None of it is shown.
inline constexpr std::string_view kCountErrorDescription =
    "Ошибка: количество вариантов должно быть целым числом. В поле «Всего вариантов» нужно "
    "целое число вариантов; больше 1000 даёт 1000 вариантов";
std::string_view ErrorBoxDescription(const std::exception& error);

// The error box's report for an error: ErrorBoxText of ErrorBoxMessage, and ErrorBoxDescription.
ErrorReport ReportOf(const std::exception& error);
// The report for a message told as it stands (an opener's failure), with no description.
ErrorReport ReportOf(std::string_view message);

// The error box's text when both files were written but the paper could not be handed to the
// program that opens it: "Файл kont.html записан в папку <folder>, но открыть его не удалось:
// <reason>". Both texts are UTF-8.
std::string PaperNotOpenedText(std::string_view folder, std::string_view reason);

// The one guard of both windows: runs one event's work and gives the error box's report for
// whatever escaped it (ReportOf for a std::exception, kUnknownErrorText for anything else), or
// nullopt when the work ended normally. Each front-end shows the report in its own box; no
// exception goes on into Qt's event dispatch or a window procedure, neither of which promises
// to survive one.
std::optional<ErrorReport> RunGuarded(const std::function<void()>& work);

}  // namespace morvex::ui
