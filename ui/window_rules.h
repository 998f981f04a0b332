// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's own rules, kept out of the front-ends so that both behave alike and the
// rules can be tested without a window.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "generation/kind_selection.h"
#include "ui/layout.h"

namespace morvex::ui {

// The selection a run receives: isTicked(kind) for every kind in catalogue order, kind 1 first.
KindSelection SelectionFromTicks(const std::function<bool(int kind)>& isTicked);

// The counter label's text for the ticks: "0" to "14".
std::string CounterText(const KindSelection& selection);

enum class SpinDirection { Down = -1, Up = 1 };

// Where one arrow press (or the Up or Down key in the count box) takes the spinner. It steps
// from the number in the box when the box holds a whole number, otherwise from lastPosition,
// the position it wrote last. A press at the end of the range, or one away from the range when
// the box holds a number outside it, changes nothing and gives nullopt; a press towards the
// range from outside lands on its nearest end. The front-end writes a result as digits
// (FormatWhole) into the box and keeps it as the new lastPosition.
std::optional<int> SpinnerStep(std::string_view editText, int lastPosition,
                               SpinDirection direction);

// The count box's value for a screen reader: the number its text reads as by the rule the
// spinner steps from (an optional sign, then decimal digits only), whatever its size, so "500"
// is 500 and "-3" is -3; nullopt for any other text ("", "abc", " 7"), for which a reader is to
// hear the text and no number.
std::optional<double> CountBoxValue(std::string_view editText);

// The application's title from the executable's path: the file name without its folder (either
// slash ends a folder), cut at its first full stop, every character after the first in lower
// case. "C:\\TOOLS\\MAKER.V2.EXE" gives "Maker"; the program built as morvex gives "morvex".
// UTF-8 in and out; Latin and Cyrillic letters are lowered.
std::string ApplicationTitle(std::string_view executablePath);

// The error box's text for an error's UTF-8 message: a full stop is appended when the message
// is not empty and its last character's code is above the full stop's (0x2E), so "abc" gains
// one while "abc.", "abc)" and "abc " stay as they are.
std::string ErrorBoxText(std::string_view message);

// The message an error that escaped a handler shows in the error box, before the full-stop rule
// of ErrorBoxText. Both front-ends' guards take their text from here, so they show alike.
// A rejected count text gives the core's sentence (CountErrorSentence) around the text as the
// box shows it, so an ordinary text reads byte for byte as the error's own what(). Only a text
// holding controls, marks that set a direction or right-to-left letters sits between U+2068 and
// U+2069, so that it cannot reorder the sentence, with its controls shown as their control
// pictures (NUL as U+2400, DEL as U+2421) and its isolate marks, C1 controls and line or
// paragraph separators as U+FFFD. Malformed UTF-8 shows as U+FFFD, and a text of more than 200
// characters as its first 200 and "…". Any other error gives its what().
std::string ErrorBoxMessage(const std::exception& error);

// What a screen reader is told of the error box beside its text: for a rejected count, whose
// sentence is the conversion's own English, what it means in Russian; nothing for any other
// error, whose text is Russian already. None of it is shown.
inline constexpr std::string_view kCountErrorDescription =
    "Ошибка: количество вариантов должно быть целым числом";
std::string_view ErrorBoxDescription(const std::exception& error);

// What a screen reader is told where a control's own text does not say what it is; none of it
// is shown. The memo is named as what it holds.
inline constexpr std::string_view kMemoAccessibleName = "Инструкция";
// The memo's parts a screen reader lists on their own: the text area and its scroll bars.
inline constexpr std::string_view kMemoTextAccessibleName = "Текст инструкции";
inline constexpr std::string_view kMemoVerticalScrollName = "Прокрутка инструкции по вертикали";
inline constexpr std::string_view kMemoHorizontalScrollName =
    "Прокрутка инструкции по горизонтали";
// The notebook holds the kinds the memo's first line asks to tick, on the pages of its tabs;
// each page is named by its tab's caption.
inline constexpr std::string_view kNotebookAccessibleName = "Типы заданий";
inline constexpr std::string_view kNotebookPagesAccessibleName = "Страницы вкладок";
// The spinner beside the count box and its two arrows.
inline constexpr std::string_view kSpinnerAccessibleName = "Всего вариантов";
inline constexpr std::string_view kSpinnerUpAccessibleName = "Больше вариантов";
inline constexpr std::string_view kSpinnerDownAccessibleName = "Меньше вариантов";
// The panel along the bottom: how many variants, how many tasks in each, and the result button.
inline constexpr std::string_view kPanelAccessibleName = "Варианты";

// The counter's name for a screen reader: its caption and its number read as one,
// "Всего заданий в варианте: 3", so that the number alone never stands for the count.
std::string CounterAccessibleName(std::string_view counterText);

// The sample line shown under a check box (Label2 under c1b13, Label3 under c1b14), which is the
// box's description for a screen reader: the label row that follows the box's row in the layout
// table, in the same parent. nullptr for a box without one and for any other name.
const ControlSpec* SampleOf(std::string_view boxName);

// The error box's text when both files were written but the paper could not be handed to the
// program that opens it: "Файл kont.html записан в папку <folder>, но открыть его не удалось:
// <reason>". Both texts are UTF-8.
std::string PaperNotOpenedText(std::string_view folder, std::string_view reason);

}  // namespace morvex::ui
