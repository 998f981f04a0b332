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

}  // namespace morvex::ui
