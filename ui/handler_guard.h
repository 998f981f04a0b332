// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morvex::ui {

// The one guard of both windows: runs one event's work and gives the error box's message for
// whatever escaped it (ErrorBoxMessage for a std::exception, "Неизвестная ошибка" for anything
// else), or nullopt when the work ended normally. Each front-end puts its own box around it; no
// exception goes on into Qt's event dispatch or a window procedure, neither of which promises
// to survive one.
std::optional<std::string> EscapedMessage(const std::function<void()>& work);

}  // namespace morvex::ui
