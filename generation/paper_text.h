// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every fixed text of the two files, already in Windows-1251. Texts that end a line carry their
// CR LF; the pieces that numbers are put between carry none.

#include "generation/cp1251.h"

namespace morvex::paper {

// Where the paper's two links point; the paths behind it are the site's own.
inline constexpr char8_t kHomeSite[] = u8"http://morvex.example";

inline constexpr auto kOpeningBlock = Join(
    Cp1251(u8"<html><body>\r\n"
           u8"Программа <b>Morvex v.003</b> (Генератор контрольных) предназначена для создания "
           u8"до 1000 различных вариантов контрольных работ с уникальными заданиями.\r\n"
           u8"Свои комментарии по данной версии осталяйте\r\n"
           u8" <a href=\""),
    Cp1251(kHomeSite),
    Cp1251(u8"/load/math_po/morvex/morvex_v0_03_generator_kontrolnykh/41-1-0-193\">"
           u8"тут</a>.<hr>\r\n"
           u8"<SCRIPT language=JavaScript>\r\n"
           u8"d0 = new Date(\"02, 22, 2012\");\r\n"
           u8"d1 = new Date();\r\n"
           u8"dt = (d1.getTime() - d0.getTime()) / (1000*60*60*24);\r\n"
           u8"document.write(\"Данной версии программы уже <strong>\" + Math.round(dt) + "
           u8"\"</strong>-й день,\");\r\n"
           u8"</SCRIPT>\r\n"
           u8" перейдите по <a href=\""),
    Cp1251(kHomeSite),
    Cp1251(u8"/load/math_po/morvex/41\">этой ссылке</a>, возможно уже есть обновления с "
           u8"добавленными функциями.\r\n"
           u8"<hr>Сраница сгенерированна удачно и готова для печати <FORM>\r\n"
           u8"<INPUT NAME=\"print\" TYPE=\"button\" VALUE=\" Печать \" ONCLICK=\"varitext()\">\r\n"
           u8"<SCRIPT LANGUAGE=\"JavaScript\">\r\n"
           u8"<!-- Begin\r\n"
           u8"function varitext(text){\r\n"
           u8"text=document\r\n"
           u8"print(text)\r\n"
           u8"}\r\n"
           u8"// End -->\r\n"
           u8"</SCRIPT>\r\n"
           u8"</FORM>\r\n"));

// "<hr /><b>Вариант №" v "</b><br />"
inline constexpr auto kVariantHeadingStart = Cp1251(u8"<hr /><b>Вариант №");
inline constexpr auto kVariantHeadingEnd = Cp1251(u8"</b><br />\r\n");
inline constexpr auto kVariantsEnd = Cp1251(u8"<hr />\r\n");

inline constexpr auto kTableStart = Cp1251(
    u8"Таблица ответов для учителя<br>\r\n"
    u8"<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\">\r\n");
inline constexpr auto kRowStart = Cp1251(u8"<tr>\r\n");
inline constexpr auto kRowEnd = Cp1251(u8"</tr>\r\n");
inline constexpr auto kHeadingLeadCell = Cp1251(u8"<td></td>\r\n");
inline constexpr auto kHeadingCellStart = Cp1251(u8"<td>Задание ");
inline constexpr auto kAnswerLeadCellStart = Cp1251(u8"<td><b>Вариант ");
inline constexpr auto kAnswerLeadCellEnd = Cp1251(u8"</b></td>\r\n");
inline constexpr auto kCellStart = Cp1251(u8"<td>");
inline constexpr auto kCellEnd = Cp1251(u8"</td>\r\n");
inline constexpr auto kTableEnd = Cp1251(u8"</table>\r\n");
inline constexpr auto kPageEnd = Cp1251(u8"</body></html>\r\n");

inline constexpr auto kLineEnd = Cp1251(u8"\r\n");

// The statement frame:
//   "<b><i>" n ".</i></b> Вычислите: -" t1 " + (-" t2 (") + (-" tj)* ") = <br />"
inline constexpr auto kTaskNumberStart = Cp1251(u8"<b><i>");
inline constexpr auto kFrameAfterNumber = Cp1251(u8".</i></b> Вычислите: -");
inline constexpr auto kFrameSecondTerm = Cp1251(u8" + (-");
inline constexpr auto kFrameFurtherTerm = Cp1251(u8") + (-");
inline constexpr auto kFrameEnd = Cp1251(u8") = <br />");

// Kind 13: the values of x, y and z.
inline constexpr auto kXyzAfterNumber = Cp1251(
    u8".</i></b> Найдите значение выражения: <i>x</i> + <i>y</i> + <i>z</i>,<br> при условии, "
    u8"что <i>x</i> = -");
inline constexpr auto kXyzBeforeY = Cp1251(u8"; <i>y</i> = -");
inline constexpr auto kXyzBeforeZ = Cp1251(u8"; <i>z</i> = -");
inline constexpr auto kXyzEnd = Cp1251(u8".<br />");

// Kind 14: "-P + <i>letter</i> + (-Q) = " to simplify.
inline constexpr auto kLetterAfterNumber = Cp1251(u8".</i></b> Упростите выражения: -");
inline constexpr auto kLetterOpen = Cp1251(u8" + <i>");
inline constexpr auto kLetterCloseThenTerm = Cp1251(u8"</i> + (-");
inline constexpr auto kLetterClose = Cp1251(u8"</i>");

}  // namespace morvex::paper
