// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/paper_opening.h"

#include <optional>
#include <utility>

#include "ui/handler_guard.h"

namespace morvex::ui {

// Binds an opener to its failure callback in a closure that owns both, so it may outlive this
// call; an exception becomes one tell before returning.
PaperOpener KeptToContract(TellingOpener open, TellNotOpened tell) {
    return [open = std::move(open), tell = std::move(tell)](const std::filesystem::path& paper) {
        const std::optional<EscapedError> escaped = EscapedMessage([&] { open(paper, tell); });
        if (escaped) tell(escaped->message);
    };
}

}  // namespace morvex::ui
