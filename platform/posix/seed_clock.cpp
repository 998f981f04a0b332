// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/seed_clock.h"

#include <ctime>

namespace morvex::platform {

// Makes a 32-bit seed from the monotonic clock's nanosecond count.
std::uint32_t ReadSeedClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto nanoseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                             static_cast<std::uint64_t>(now.tv_nsec);
    // Keeps the low 32 bits, which wrap about every 4.29 seconds: exactly 5 s gives 705032704.
    return static_cast<std::uint32_t>(nanoseconds);
}

}  // namespace morvex::platform
