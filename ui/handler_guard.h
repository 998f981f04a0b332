// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morvex::ui {

// What the error box shows for an error that escaped an event's work: its text, and for a
// screen reader a description where the text alone explains nothing in Russian (empty else).
struct EscapedError {
    std::string message;
    std::string description;
    bool operator==(const EscapedError&) const = default;
};

// The one guard of both windows: runs one event's work and gives the error box's text for
// whatever escaped it (ErrorBoxMessage and ErrorBoxDescription for a std::exception,
// "Неизвестная ошибка" for anything else), or nullopt when the work ended normally. Each front-end
// puts its own box around it; no exception goes on into Qt's event dispatch or a window procedure,
// neither of which promises to survive one.
std::optional<EscapedError> EscapedMessage(const std::function<void()>& work);

}  // namespace morvex::ui
