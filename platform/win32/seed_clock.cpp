// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/seed_clock.h"

#include <windows.h>

namespace morvex::platform {

std::uint32_t ReadSeedClock() {
    // The counter ticks far faster than a teacher presses the button, so its low half differs
    // from run to run; the millisecond count is the fallback for a machine without one.
    LARGE_INTEGER counter;
    if (QueryPerformanceCounter(&counter)) return static_cast<std::uint32_t>(counter.LowPart);
    return static_cast<std::uint32_t>(GetTickCount());
}

}  // namespace morvex::platform
