#include "platform/seed_clock.h"

#include <windows.h>

namespace morvex::platform {

std::uint32_t ReadSeedClock() {
    LARGE_INTEGER counter;
    if (QueryPerformanceCounter(&counter)) return static_cast<std::uint32_t>(counter.LowPart);
    return static_cast<std::uint32_t>(GetTickCount());
}

}  // namespace morvex::platform
