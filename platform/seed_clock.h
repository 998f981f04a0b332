// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace morvex::platform {

// The low 32 bits of a high-resolution monotonic clock, read once per run as the new seed.
std::uint32_t ReadSeedClock();

}  // namespace morvex::platform
