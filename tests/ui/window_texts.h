// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's fixed texts as they must read, written out here rather than taken from the layout
// table, so that any change to the table shows, however well meant. The odd spellings
// ("Нажмине", "отрицательнх"), the double spaces of the kind 13 sample and the spaces that end
// the two panel labels are the program's own and stay as they are.

#include <array>
#include <string_view>

namespace morvex::testing {

struct FixedText {
    std::string_view control;
    std::string_view text;
};

inline constexpr std::string_view kTitleAsItReads = "Morvex v0.03 (Генератор контрольных)";

inline constexpr std::array<std::string_view, 3> kMemoAsItReads = {
    "1. Галочками отметьте типы заданий",
    "2. Поставьте количество вариантов",
    "3. Нажмине кнопку \"Результат\"",
};

// Every control that shows a text, with the text it shows at start; for the notebook the
// caption of its one tab.
// clang-format off
inline constexpr std::array<FixedText, 23> kTextsAsTheyRead = {{
    {"TabbedNotebook1", "6 класс"},
    {"GroupBox1", "Сложение отрицательнх чисел"},
    {"c1b1", "-6 + (-75)"},
    {"c1b2", "-48 + (-25)"},
    {"c1b3", "-75 + (-453)"},
    {"c1b4", "-345 + (-678)"},
    {"c1b5", "-5,6 + (-4,6)"},
    {"c1b6", "-39 + (-9,3)"},
    {"c1b7", "-25,6 + (-3,45)"},
    {"c1b8", "-544,46 + (-45,03)"},
    {"c1b9", "-56 + (-345) + (-96)"},
    {"c1b10", "-5,8 + (-4,5) + (-8,02)"},
    {"c1b11", "-45,76 + (-589) + (-7,65)"},
    {"c1b12", "-67 + (-32) + (-52) + (-72)"},
    {"c1b13", "Найти значение x + y + z"},
    {"Label2", "x = 8,3  y = 5,8  z = 7,9"},
    {"c1b14", "Упростите выражение:"},
    {"Label3", "-385 + n + (-439)"},
    {"Label1", "Всего вариантов: "},
    {"Edit1", "20"},
    {"Label4", "Всего заданий в варианте: "},
    {"Label5", "0"},
    {"Morvex", "Результат"},
}};
// clang-format on

}  // namespace morvex::testing
