// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string_view>

class QWidget;

namespace morvex::ui {

// The one error box: the stop icon, one OK button, the application's title as caption and the
// message as plain text with the full-stop rule applied, wrapped to fit the screen, and the
// description a screen reader is told where there is one. Modal over parent until OK.
void ShowErrorBox(QWidget* parent, std::string_view utf8Message,
                  std::string_view utf8Description = {});

// Runs one event's work. Whatever escapes it ends up in the error box here, because no C++
// exception may travel through Qt's event dispatch.
void RunGuarded(QWidget* parent, const std::function<void()>& work);

}  // namespace morvex::ui
