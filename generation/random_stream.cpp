/*
 * Advances a 32-bit state, mixes it into a word and scales that word to the range through a 64-bit
 * product.
 */
#include "generation/random_stream.h"

#include <cassert>

namespace morvex {

std::uint32_t RandomStream::Next() {
    state_ += 0x6D2B79F5u;
    std::uint32_t z = state_;
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    return z ^ (z >> 14);
}

std::int32_t RandomStream::RandomBelow(std::int32_t n) {
    assert(n >= 1);
    const auto bound = static_cast<std::uint32_t>(n);
    std::uint64_t product = static_cast<std::uint64_t>(Next()) * bound;
    auto low = static_cast<std::uint32_t>(product);
    // The threshold is always below bound, so a larger low word is accepted without the division.
    if (low < bound) {
        // Reject the few low words that would make some results one draw more likely.
        const std::uint32_t threshold = (0u - bound) % bound;
        // For n = 3 the threshold is 1, so only a low word of 0 is redrawn.
        while (low < threshold) {
            product = static_cast<std::uint64_t>(Next()) * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::int32_t>(product >> 32);
}

}  // namespace morvex
