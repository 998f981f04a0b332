// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cassert>
#include <cstdint>

namespace morvex {

// The one source of every drawn number. Kinds only see this interface, so tests can script the
// draws and record each bound.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Reseed(std::uint32_t seed) = 0;
    // A whole number r with 0 <= r < n; n must be at least 1.
    virtual std::int32_t RandomBelow(std::int32_t n) = 0;
};

// One stream with a 32-bit state (Mulberry32: a Weyl sequence through a strong mixer, so every
// seed, zero included, gives a full-period stream). RandomBelow maps it to [0, n) with Lemire's
// multiply-shift and rejection, which is exactly uniform for every n where % n and float
// scaling are not.
class RandomStream final : public RandomSource {
public:
    explicit RandomStream(std::uint32_t seed = 0) : state_(seed) {}

    void Reseed(std::uint32_t seed) override { state_ = seed; }

    std::int32_t RandomBelow(std::int32_t n) override {
        assert(n >= 1);
        const auto bound = static_cast<std::uint32_t>(n);
        std::uint64_t product = static_cast<std::uint64_t>(Next()) * bound;
        auto low = static_cast<std::uint32_t>(product);
        if (low < bound) [[unlikely]] {
            // Reject the few low words that would make some results one draw more likely.
            const std::uint32_t threshold = (0u - bound) % bound;
            while (low < threshold) {
                product = static_cast<std::uint64_t>(Next()) * bound;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::int32_t>(product >> 32);
    }

    std::uint32_t Next() {
        state_ += 0x6D2B79F5u;
        std::uint32_t z = state_;
        z = (z ^ (z >> 15)) * (z | 1u);
        z ^= z + (z ^ (z >> 7)) * (z | 61u);
        return z ^ (z >> 14);
    }

private:
    std::uint32_t state_;
};

}  // namespace morvex
