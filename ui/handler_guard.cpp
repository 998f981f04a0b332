// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/handler_guard.h"

#include <exception>

#include "ui/window_rules.h"

namespace morvex::ui {

// Turns whatever a callback throws into a value. The std::exception handler must stand before the
// catch-all, and it binds by reference so the error's dynamic type survives.
std::optional<EscapedError> EscapedMessage(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        return EscapedError{ErrorBoxMessage(error), std::string(ErrorBoxDescription(error))};
    } catch (...) {
        return EscapedError{"Неизвестная ошибка", {}};
    }
    return std::nullopt;
}

}  // namespace morvex::ui
